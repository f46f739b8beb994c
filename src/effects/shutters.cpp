// SPDX-License-Identifier: Zlib
#include "effects/shutters.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/clock.h"
#include "display/device.h"
#include "display/render_states.h"
#include "display/vertices.h"

namespace {

constexpr int kShutters = 16;
constexpr float kTwoPi = 6.283184f;
constexpr float kCornerDistance = 900.0f;
constexpr float kCentreX = 512.0f;
constexpr float kCentreY = 384.0f;

// Seconds until each shutter is gone: the middle pair first, 0.17 s apart.
constexpr float kInitialTimers[kShutters] = {2.36f, 2.19f, 2.02f, 1.85f, 1.68f, 1.51f, 1.34f, 1.17f,
                                             1.17f, 1.34f, 1.51f, 1.68f, 1.85f, 2.02f, 2.19f, 2.36f};

float timers[kShutters] = {};
float turn_angle = 0.0f;

struct Point {
    float x, y;
};

ColorVertex black_vertex(float x, float y) { return ColorVertex{x, y, 0.5f, 1.0f, 0x00000000}; }

}  // namespace

int shutters_init() {
    std::copy(std::begin(kInitialTimers), std::end(kInitialTimers), timers);
    turn_angle = 0.0f;
    return 0;
}

void shutters_render() {
    if (!(timers[kShutters - 1] > 0.0f)) return;

    device->SetTexture(0, nullptr);
    device->SetVertexShader(kColorVertexFvf);
    apply_states(opaque_states);

    // A square turning about the screen centre, its corners a quarter turn apart.
    Point corner[4];
    for (int k = 0; k < 4; ++k) {
        const float a = k * kTwoPi / 4.0f;
        corner[k] = {static_cast<float>(std::cos(static_cast<double>(a + turn_angle))) * kCornerDistance + kCentreX,
                     static_cast<float>(std::sin(static_cast<double>(a + turn_angle))) * kCornerDistance + kCentreY};
    }
    const float dx01 = corner[1].x - corner[0].x, dy01 = corner[1].y - corner[0].y;
    const float dx32 = corner[2].x - corner[3].x, dy32 = corner[2].y - corner[3].y;

    // Shutter i is the band between i/16 and (i + w)/16 of the way from side
    // P0P3 to side P1P2, w shrinking from 1 to 0 during its last second.
    for (int i = 0; i < kShutters; ++i) {
        const float w = timers[i] < 1.0f ? timers[i] : 1.0f;
        const float f0 = static_cast<float>(i), f1 = static_cast<float>(i) + w;
        const ColorVertex quad[4] = {
            black_vertex(corner[0].x + dx01 * f0 / 16.0f, corner[0].y + dy01 * f0 / 16.0f),
            black_vertex(corner[0].x + dx01 * f1 / 16.0f, corner[0].y + dy01 * f1 / 16.0f),
            black_vertex(corner[3].x + dx32 * f0 / 16.0f, corner[3].y + dy32 * f0 / 16.0f),
            black_vertex(corner[3].x + dx32 * f1 / 16.0f, corner[3].y + dy32 * f1 / 16.0f),
        };
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
        timers[i] -= frame_delta;
        if (timers[i] < 0.0f) timers[i] = 0.0f;
    }

    turn_angle += frame_delta;
    if (turn_angle > kTwoPi) turn_angle -= kTwoPi;
}

void shutters_release() {}
