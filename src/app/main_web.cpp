// The show's entry point in the browser: the page's host and Web Audio, and
// libxmp playing on it. main only installs them; the page (page.html) starts
// the show on the viewer's gesture, runs a turn of its loop in each animation
// frame until a turn says the loop has ended, then ends it, and may start it
// again: every unit's init resets its state.
#include <emscripten/emscripten.h>

#include "app/shell.h"
#include "backends/web/web_audio_output.h"
#include "backends/web/web_host.h"
#include "backends/xmp/xmp_player.h"
#include "platform/player.h"

namespace {
WebHost host;
WebAudioOutput sound_card;
XmpPlayer player(sound_card);
}  // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE void veltrane_show_start() { shell_start(); }
EMSCRIPTEN_KEEPALIVE int veltrane_show_turn() { return shell_turn() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void veltrane_show_end() { shutdown_program(nullptr); }
}

// No Direct3D factory yet: the show says "DirectX 8 needed" until the GL
// layer draws on WebGL 2.
int main() {
    host_install(&host);
    player_install(&player);
    return 0;
}
