// The show's own player on SDL's sound output, installed for one test and
// removed again; SDL_AUDIODRIVER picks the device.
#pragma once

#include "backends/sdl/sdl_audio_output.h"
#include "backends/xmp/xmp_player.h"

struct InstalledSoundCard {
    InstalledSoundCard() { player_install(&player); }
    ~InstalledSoundCard() { player_install(nullptr); }
    InstalledSoundCard(const InstalledSoundCard&) = delete;
    InstalledSoundCard& operator=(const InstalledSoundCard&) = delete;

    SdlAudioOutput output;
    XmpPlayer player{output};
};
