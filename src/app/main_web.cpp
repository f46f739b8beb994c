// The show's entry point in the browser: the page's host and Web Audio, and
// libxmp playing on it. main only installs them; the page runs the show
// (app/web_loop.cpp).
#include "backends/web/web_audio_output.h"
#include "backends/web/web_host.h"
#include "backends/xmp/xmp_player.h"
#include "platform/host.h"
#include "platform/player.h"

namespace {
WebHost host;
WebAudioOutput sound_card;
XmpPlayer player(sound_card);
}  // namespace

// No Direct3D factory yet: the show says "DirectX 8 needed" until the GL
// layer draws on WebGL 2.
int main() {
    host_install(&host);
    player_install(&player);
    return 0;
}
