// SPDX-License-Identifier: Zlib
// The show's start-up as veltrane-capture runs it (SDL's offscreen driver,
// OpenGL, the music mixed offline), ended after its first frames. Each frame
// is finished (glFinish, in the show's context) before the next starts. Prints the
// milliseconds from the moment given (bash's $EPOCHREALTIME, taken just before
// the program was started) until the first frame had finished, and how long
// the first and the tenth frame took.
//
// Usage: veltrane_start_bench EPOCH_SECONDS
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/audio_sink.h"
#include "backends/xmp/xmp_player.h"
#include "bare_gl.h"
#include "core/capture_system.h"

namespace {

constexpr int kFps = 60;
constexpr long kFrames = 10;

double milliseconds(CaptureClock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrane_start_bench EPOCH_SECONDS\n");
        return 2;
    }
    OfflineAudioSink audio;
    XmpPlayer player(audio);
    CaptureScript script(kFps, -1, kFrames);
    std::vector<std::int16_t> samples;
    std::vector<CaptureClock::time_point> finished;
    double first_frame_since_start = 0.0;
    const FrameHook finish_frame = [&](IDirect3DDevice8&) {
        audio.render(44100 / kFps, samples);
        // The show's context is current on this thread: the frame is waited
        // for as a bare OpenGL program would, not through a read-back.
        glFinish();
        finished.push_back(CaptureClock::now());
        if (finished.size() == 1) first_frame_since_start = milliseconds_since(argv[1]);
    };
    const int status = run_captured_show(script, player, finish_frame, CaptureSize{});
    if (status != 0 || finished.size() != kFrames) {
        std::fprintf(stderr, "veltrane_start_bench: the show did not draw its %ld frames\n", kFrames);
        return 1;
    }
    std::printf(
        "veltrane_start_bench: first frame finished %.3f ms after the start; frame 1 took %.3f ms, "
        "frame 10 %.3f ms\n",
        first_frame_since_start, milliseconds(finished[0] - script.first_frame_time()),
        milliseconds(finished[9] - finished[8]));
    return 0;
}
