// SPDX-License-Identifier: Zlib
#include "effects/exit_fade.h"

#include <cmath>

#include "base/clock.h"
#include "display/device.h"
#include "display/render_states.h"
#include "display/tile_quad.h"
#include "images/texture_set.h"

namespace {

constexpr float kLandingTime = 4.0f;  // the bounces have died away
constexpr float kDarkenAfter = 8.0f;

// The curtain's brightness is half the grey level: 2 is full brightness.
constexpr float kFullGreyLevel = 2.0f;

TileQuad tile_quad = {};
float curtain_clock = 0.0f;
float grey_level = kFullGreyLevel;

// Drops in from above, touches down every π/6 s from π/12 s on, each bounce
// lower, and rests from 4 s.
float vertical_offset(float t) {
    const float envelope = t < kLandingTime ? 1.0f - t / kLandingTime : 0.0f;
    return static_cast<float>(std::fabs(std::cos(static_cast<double>(6.0f * t)))) * envelope * -768.0f;
}

D3DCOLOR grey_colour(float level) {
    const auto grey = static_cast<D3DCOLOR>(std::lrint(level * 0.5f * 255.0f));
    return 0xFF000000u | grey * 0x010101u;
}

}  // namespace

int exit_fade_init() {
    tile_quad = make_tile_quad();
    curtain_clock = 0.0f;
    grey_level = kFullGreyLevel;
    return 0;
}

void exit_fade_render() {
    set_stage0_filters(D3DTEXF_POINT);
    device->SetVertexShader(kTexturedVertexFvf);
    apply_states(opaque_states);

    const float offset = vertical_offset(curtain_clock);
    const D3DCOLOR colour = grey_colour(grey_level);
    for (TexturedVertex& vertex : tile_quad.vertices) vertex.diffuse = colour;
    draw_tile_grid(tile_quad, 4, 3, offset, &texture_slots[kFirstBackgroundSlot]);
    set_stage0_filters(D3DTEXF_LINEAR);

    curtain_clock += frame_delta;
    if (curtain_clock > kDarkenAfter) {
        grey_level -= frame_delta;
        if (grey_level < 0.0f) grey_level = 0.0f;
    }
}

void exit_fade_release() {}
