// SPDX-License-Identifier: Zlib
// What reading every frame back costs the capture, and what reading it a
// frame late saves: the show as veltrane-capture runs it (--fps 60, the
// music mixed), with no read-back, with each frame read back as
// it is presented, and with each frame finished when the next is presented.
// The three alternate for the rounds asked for; prints each one's median
// milliseconds per frame and its ratio to the run without read-back.
//
// Usage: veltrane_read_back_bench [ROUNDS] [SECONDS]   (default 3 rounds of
//        10 seconds of show)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/audio_sink.h"
#include "backends/xmp/xmp_player.h"
#include "core/capture_system.h"
#include "core/frame_read_back.h"

namespace {

constexpr int kFps = 60;

enum class ReadBack { none, at_once, a_frame_late };

double milliseconds_per_frame(ReadBack read_back, long frames) {
    OfflineAudioSink audio;
    XmpPlayer player(audio);
    CaptureScript script(kFps, -1, frames);
    std::vector<std::int16_t> samples;
    FrameImage frame;
    FrameReadBack reader;
    const FrameHook take_frame = [&](IDirect3DDevice8& device) {
        audio.render(44100 / kFps, samples);
        if (read_back == ReadBack::none) return;
        if (read_back == ReadBack::a_frame_late) reader.finish(frame);
        reader.start(device, CaptureSize{});
        if (read_back == ReadBack::at_once) reader.finish(frame);
    };
    if (run_captured_show(script, player, take_frame, CaptureSize{}) != 0) std::exit(1);
    const auto elapsed = CaptureClock::now() - script.first_frame_time();
    reader.finish(frame);
    return std::chrono::duration<double, std::milli>(elapsed).count() / frames;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const long frames = (argc > 2 ? std::atol(argv[2]) : 10) * kFps;
    const ReadBack kinds[] = {ReadBack::none, ReadBack::at_once, ReadBack::a_frame_late};
    const char* const names[] = {"no read-back", "read back at once", "read back a frame late"};
    std::vector<double> figures[3];
    for (int round = 0; round < rounds; ++round)
        for (int kind = 0; kind < 3; ++kind) figures[kind].push_back(milliseconds_per_frame(kinds[kind], frames));
    const double none = median(figures[0]);
    for (int kind = 0; kind < 3; ++kind)
        std::printf("%-24s %8.3f ms per frame, %.2f times no read-back (median of %d)\n", names[kind],
                    median(figures[kind]), median(figures[kind]) / none, rounds);
    return 0;
}
