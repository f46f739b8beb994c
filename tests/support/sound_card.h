// SPDX-License-Identifier: Zlib
// The show's own player on SDL's sound output, installed for one test and
// removed again; SDL_AUDIODRIVER picks the device.
#pragma once

#include "backends/sdl/sdl_audio_output.h"
#include "backends/xmp/xmp_player.h"
#include "platform/install.h"

struct InstalledSoundCard {
    SdlAudioOutput output;
    XmpPlayer player{output};
    const InstalledPlatform platform{{.player = &player}};
};
