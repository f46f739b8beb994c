// SPDX-License-Identifier: Zlib
// The player's sound output on Windows: the default wave-out device, fed from
// a mixing thread of its own.
#pragma once

#include "platform/win32.h"

#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/player.h"

class WaveOutOutput final : public AudioOutput {
public:
    // A ring of four blocks of 256 frames: at 44,100 Hz at most 23 ms are
    // mixed ahead of what is heard, so a volume change reaches the ear
    // within that (plus the device's own latency).
    static constexpr int kBlocks = 4;
    static constexpr int kBlockFrames = 256;

    ~WaveOutOutput() override;
    bool open(int rate, MixFunction mix) override;
    void resume() override;
    void pause() override;
    void close() override;

private:
    struct Block {
        WAVEHDR header{};
        std::vector<std::int16_t> samples;
    };

    void run_mixer();
    void fill_and_queue(Block& block);

    HWAVEOUT device_ = nullptr;
    // Signalled by the device when a block has played, and by close.
    HANDLE block_done_ = nullptr;
    std::array<Block, kBlocks> blocks_;
    std::thread mixer_;
    std::atomic<bool> stopping_{false};
    // Held for every mix call: pause takes it, so it returns once no mix runs.
    std::mutex mixing_;
    bool resumed_ = false;
    MixFunction mix_ = nullptr;
};
