// What a frame of the program's own code costs, apart from OpenGL: the
// effects render onto a recording device that keeps their vertices and
// state, with its call log cleared every frame.
#include <chrono>
#include <cstdio>

#include "app/clock.h"
#include "display/device.h"
#include "effects/shutters.h"
#include "effects/sunburst.h"
#include "recording_device.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

}  // namespace

int main() {
    constexpr int kFrames = 600;
    auto* recorder = new RecordingDevice;
    device = recorder;
    sunburst_init();
    shutters_init();
    frame_delta = 1.0f / 60.0f;

    Clock::duration sunburst_time{}, shutters_time{};
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto start = Clock::now();
        sunburst_render();
        const auto middle = Clock::now();
        shutters_render();
        const auto end = Clock::now();
        sunburst_time += middle - start;
        shutters_time += end - middle;
        recorder->clear_calls();
        recorder->drawn_up_vertices.clear();
    }
    sunburst_release();
    device = nullptr;
    recorder->Release();

    std::printf("frames: %d\n", kFrames);
    std::printf("sunburst render (1,560 vertices filled): %.4f ms per frame\n", milliseconds(sunburst_time) / kFrames);
    std::printf("shutters render (active for the first 142 frames): %.4f ms per frame\n",
                milliseconds(shutters_time) / kFrames);
    return 0;
}
