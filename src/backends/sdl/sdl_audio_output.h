// SPDX-License-Identifier: Zlib
// The sound card through SDL; its callback thread is the mixer.
#pragma once

#include <cstdint>

#include "platform/player.h"

class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override { close(); }

    bool open(int rate, MixFunction mix) override;
    void resume() override;
    // SDL takes the device's lock to pause, and calls back only under it.
    void pause() override;
    void close() override;

private:
    static void fill_block(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device_ = 0;  // an SDL_AudioDeviceID; 0 while closed
    MixFunction mix_ = nullptr;
};
