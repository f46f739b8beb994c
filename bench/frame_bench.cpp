// SPDX-License-Identifier: Zlib
// What a frame of the program's own code costs, apart from OpenGL: the
// effects render onto a recording device that keeps their vertices and
// state, with its call log cleared every frame.
#include <chrono>
#include <cstdio>

#include "base/clock.h"
#include "display/device.h"
#include "effects/particles.h"
#include "effects/picture_grid.h"
#include "effects/shutters.h"
#include "effects/sunburst.h"
#include "effects/text_scroller.h"
#include "images/texture_set.h"
#include "recording_device.h"

namespace {

using Clock = std::chrono::steady_clock;

// One row of the report; spent starts at zero and sums the effect's time over the whole run.
struct Effect {
    const char* name;
    void (*render)();
    Clock::duration spent{};
};

double milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

}  // namespace

int main() {
    constexpr int kFrames = 600;
    auto* recorder = new RecordingDevice;
    // The render functions take no arguments, so they reach the recorder through this global, set
    // before any init runs.
    device = recorder;
    texture_set_init();
    picture_grid_init();
    sunburst_init();
    text_scroller_init();
    shutters_init();
    particles_init();
    // A fixed step, however fast the loop runs: 600 frames stand for ten seconds of animation.
    frame_delta = 1.0f / 60.0f;

    // In the frame's own order.
    Effect effects[] = {{"sunburst (1,560 vertices filled)", sunburst_render},
                        {"particles", particles_render},
                        {"picture grid", picture_grid_render},
                        {"text scroller", text_scroller_render},
                        {"shutters (active the first 142 frames)", shutters_render}};
    for (int frame = 0; frame < kFrames; ++frame) {
        for (Effect& effect : effects) {
            const auto start = Clock::now();
            effect.render();
            effect.spent += Clock::now() - start;
        }
        // Outside the timed span, so emptying the recorder is charged to no effect.
        recorder->clear_calls();
        recorder->drawn_up_vertices.clear();
    }
    // Releases run in reverse order of the inits, while device still points to the recorder.
    particles_release();
    text_scroller_release();
    sunburst_release();
    texture_set_release();
    device = nullptr;
    recorder->Release();

    double total = 0.0;
    std::printf("%d frames on the recording device, mean per frame:\n", kFrames);
    for (const Effect& effect : effects) {
        // Divides by all 600 frames, idle ones too: shutters costing 0.01 ms in 142 frames would
        // show as 1.42 / 600, about 0.0024 ms.
        std::printf("  %-40s %.4f ms\n", effect.name, milliseconds(effect.spent) / kFrames);
        total += milliseconds(effect.spent) / kFrames;
    }
    std::printf("  %-40s %.4f ms\n", "all effects", total);
    return 0;
}
