// SPDX-License-Identifier: Zlib
// The capture's sound output: the player mixes into it only when asked,
// frame by frame, instead of on a sound card's clock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/player.h"

class OfflineAudioSink final : public AudioOutput {
public:
    bool open(int rate, MixFunction mix) override;
    void resume() override { running_ = mix_ != nullptr; }
    void pause() override { running_ = false; }
    void close() override;

    // The next frames of the music, or silence while nothing plays.
    void render(int frames, std::vector<std::int16_t>& samples);

private:
    MixFunction mix_ = nullptr;
    bool running_ = false;
};

// The first sample of frame k: round(k × rate / fps), ties to even.
long long first_sample_of_frame(long long frame, int rate, int fps);
