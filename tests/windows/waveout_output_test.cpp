// SPDX-License-Identifier: Zlib
// The wave-out sound output on a real (or Wine's) device: it mixes on a
// thread of its own, pause and close stop the mixing before they return, and
// no order of open, resume, pause and close hangs. Exit status 0 when every
// check holds.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "backends/windows/waveout_output.h"

namespace {

std::atomic<int> mix_calls{0};
std::atomic<int> odd_block_sizes{0};
std::atomic<DWORD> mixing_thread{0};
std::atomic<bool> inside_mix{false};

void counting_mix(std::int16_t* samples, int frames) {
    inside_mix = true;
    mixing_thread = GetCurrentThreadId();
    if (frames != WaveOutOutput::kBlockFrames) ++odd_block_sizes;
    for (int i = 0; i < frames * 2; ++i) samples[i] = static_cast<std::int16_t>(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++mix_calls;
    inside_mix = false;
}

int failures = 0;

void check(bool holds, const char* what) {
    std::printf("%s: %s\n", holds ? "ok" : "FAILED", what);
    if (!holds) ++failures;
}

bool wait_for_mix_calls(int count) {
    for (int i = 0; i < 500 && mix_calls < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return mix_calls >= count;
}

}  // namespace

int main() {
    WaveOutOutput output;
    // Harmless with nothing open.
    output.close();
    output.pause();

    if (!output.open(44100, counting_mix)) {
        std::printf("FAILED: no wave-out device to test on\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    check(mix_calls == 0, "nothing is mixed before resume");

    output.resume();
    check(wait_for_mix_calls(20), "resumed, the device keeps asking for blocks");
    check(odd_block_sizes == 0, "every block has the same size");
    check(mixing_thread != GetCurrentThreadId(), "the mix runs on a thread of its own");

    output.pause();
    const bool idle_after_pause = !inside_mix;
    const int calls_at_pause = mix_calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    check(idle_after_pause && mix_calls == calls_at_pause, "after pause no mix runs or starts");

    output.resume();
    check(wait_for_mix_calls(calls_at_pause + 5), "resume after pause mixes again");
    output.close();
    const int calls_at_close = mix_calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    check(mix_calls == calls_at_close, "after close no mix runs");

    // Closing in every state, many times over: a hang here ends the run at
    // its timeout.
    for (int round = 0; round < 30; ++round) {
        output.open(44100, counting_mix);
        if (round % 3 != 0) output.resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 7));
        if (round % 2 == 0) output.pause();
        output.close();
    }

    // The destructor closes an output left open.
    output.open(44100, counting_mix);
    output.resume();
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
