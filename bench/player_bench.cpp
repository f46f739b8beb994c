// SPDX-License-Identifier: Zlib
// Measures, rather than tests: the mixer's share of a CPU while the music
// plays, and how long a volume change takes to reach the output.
//   veltrane_player_bench       (SDL_AUDIODRIVER picks the device; dummy when there is no card)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "music/music.h"
#include "backends/sdl/sdl_audio_output.h"
#include "backends/xmp/xmp_player.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
const PlayerFileCallbacks kCallbacks{music_file_open, music_file_close, music_file_read, music_file_seek,
                                     music_file_tell};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Passes everything to the sound card's output and notes, for each block,
// when it was mixed and whether it was silent.
class TimingOutput final : public AudioOutput {
public:
    explicit TimingOutput(AudioOutput& card) : card_(card) {}
    bool open(int rate, MixFunction mix) override {
        mix_ = mix;
        return card_.open(rate, timed_mix);
    }
    void resume() override { card_.resume(); }
    void pause() override { card_.pause(); }
    void close() override { card_.close(); }

    static inline std::atomic<long long> first_silent_block_ns{0};
    static inline std::atomic<int> block_frames{0};

private:
    static void timed_mix(std::int16_t* samples, int frames) {
        mix_(samples, frames);
        block_frames = frames;
        const bool silent = std::all_of(samples, samples + 2 * frames, [](std::int16_t s) { return s == 0; });
        long long expected = 0;
        if (silent)
            first_silent_block_ns.compare_exchange_strong(
                expected,
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
    }

    AudioOutput& card_;
    static inline MixFunction mix_ = nullptr;
};

// The mixer alone, as fast as it goes: seconds of CPU per second of music.
double offline_cost() {
    class Pull final : public AudioOutput {
    public:
        bool open(int, MixFunction given) override { return mix = given, true; }
        void resume() override {}
        void pause() override {}
        void close() override {}
        MixFunction mix = nullptr;
    } pull;
    XmpPlayer player(pull);
    player.set_file_callbacks(kCallbacks);
    player.start(kRate);
    PlayerModule* module = player.load();
    player.play(module);
    std::vector<std::int16_t> block(2 * 512);
    const int seconds = 107;
    const double before = cpu_seconds();
    for (int i = 0; i < seconds * kRate / 512; ++i) pull.mix(block.data(), 512);
    const double cost = (cpu_seconds() - before) / seconds;
    player.free(module);
    player.close();
    return cost;
}

}  // namespace

// Argument: the seconds it plays before the CPU it took is measured (default 20).
int main(int argc, char** argv) {
    const int playing_seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::printf("offline mix: %.3f%% of one core per second of music\n", 100.0 * offline_cost());

    SdlAudioOutput card;
    TimingOutput timing(card);
    XmpPlayer player(timing);
    player.set_file_callbacks(kCallbacks);
    if (!player.start(kRate)) {
        std::printf("no sound output\n");
        return 1;
    }
    PlayerModule* module = player.load();
    player.play(module);

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto wall_start = Clock::now();
    const double cpu_start = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(playing_seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    std::printf("while playing: %.3f%% of one core (process CPU over wall time, main thread asleep)\n",
                100.0 * (cpu_seconds() - cpu_start) / wall);

    std::vector<double> delays;
    for (int trial = 0; trial < 40; ++trial) {
        std::this_thread::sleep_for(std::chrono::milliseconds(97 + trial * 7 % 31));
        TimingOutput::first_silent_block_ns = 0;
        const auto changed = Clock::now();
        module->global_volume.store(0, std::memory_order_relaxed);
        while (TimingOutput::first_silent_block_ns == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double mixed_ms =
            (TimingOutput::first_silent_block_ns -
             std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch()).count()) /
            1e6;
        // The block mixed now is heard after the one the device is playing.
        delays.push_back(mixed_ms + 1000.0 * TimingOutput::block_frames / kRate);
        module->global_volume.store(64, std::memory_order_relaxed);
    }
    std::sort(delays.begin(), delays.end());
    std::printf("volume change to output: median %.1f ms, worst %.1f ms over %zu changes (block %d frames)\n",
                delays[delays.size() / 2], delays.back(), delays.size(), TimingOutput::block_frames.load());
    player.free(module);
    player.close();
    return 0;
}
