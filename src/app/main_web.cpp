// SPDX-License-Identifier: Zlib
// The show's entry point in the browser: the page's host, the OpenGL
// Direct3D on the canvas's WebGL 2, and libxmp playing on Web Audio. main
// only installs them; the page runs the show (app/web_loop.cpp).
#include "backends/gl/gl_d3d8.h"
#include "backends/web/web_audio_output.h"
#include "backends/web/web_gl.h"
#include "backends/web/web_host.h"
#include "backends/xmp/xmp_player.h"
#include "platform/install.h"

namespace {
WebHost host;
WebGlWindows windows;
WebAudioOutput sound_card;
XmpPlayer player(sound_card);
}  // namespace

int main() {
    // For as long as the page lives: main returns before the show starts.
    static const InstalledPlatform platform(
        {.host = &host,
         .direct3d = gl_direct3d_factory(windows, {}, {.sharp = page_sharp_drawing()}),
         .player = &player});
    return 0;
}
