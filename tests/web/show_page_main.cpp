// SPDX-License-Identifier: Zlib
// The show's page with the recording device of the unit tests in place of
// WebGL: the page, the host, the loop and the music run for real, and
// nothing is drawn. tests/show_page.sh runs it.
#include "backends/web/web_audio_output.h"
#include "backends/web/web_host.h"
#include "backends/xmp/xmp_player.h"
#include "platform/install.h"
#include "recording_device.h"

namespace {
WebHost host;
WebAudioOutput sound_card;
XmpPlayer player(sound_card);
}  // namespace

int main() {
    // For as long as the page lives, as the adapter does: main returns
    // before the show starts.
    static const InstalledPlatform platform(
        {.host = &host, .direct3d = test_adapter_factory(new TestAdapter), .player = &player});
    return 0;
}
