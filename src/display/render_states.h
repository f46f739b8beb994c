// SPDX-License-Identifier: Zlib
// The render-state tables each effect sends before it draws, and the one
// operation that sends them.
#pragma once

#include <cstddef>

#include "platform/d3d8.h"

struct RenderStatePair {
    D3DRENDERSTATETYPE state;
    DWORD value;  // for float states, the bits of the single-precision value
};
static_assert(sizeof(RenderStatePair) == 8);

// Sends the first count pairs to the device, in order.
void apply_states(const RenderStatePair* table, int count);

template <std::size_t N>
void apply_states(const RenderStatePair (&table)[N]) {
    apply_states(table, static_cast<int>(N));
}

extern const RenderStatePair sunburst_states[4];
extern const RenderStatePair particle_states[13];
extern const RenderStatePair particle_end_states[2];
extern const RenderStatePair picture_states[7];
extern const RenderStatePair scroller_states[6];
extern const RenderStatePair opaque_states[5];
