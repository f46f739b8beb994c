// The show's entry point in the browser: the page's host and Web Audio, and
// libxmp playing on it. main only installs them; the page runs the show
// (app/web_loop.cpp).
#include "backends/web/web_audio_output.h"
#include "backends/web/web_host.h"
#include "backends/xmp/xmp_player.h"
#include "platform/install.h"

namespace {
WebHost host;
WebAudioOutput sound_card;
XmpPlayer player(sound_card);
}  // namespace

// No Direct3D factory yet: the show says "DirectX 8 needed" until the GL
// layer draws on WebGL 2.
int main() {
    // For as long as the page lives: main returns before the show starts.
    static const InstalledPlatform platform({.host = &host, .player = &player});
    return 0;
}
