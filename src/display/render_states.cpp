// SPDX-License-Identifier: Zlib
#include "display/render_states.h"

#include "base/bit_cast.h"
#include "display/device.h"

namespace {
// Keeps fixed lists of render states and sends a chosen one to the device in table order. A state
// stays set until something sets it again, so whatever a table does not name carries over from
// earlier drawing. SetRenderState takes only DWORDs, so float states travel as their bit pattern:
// 32.0f goes as 0x42000000, not as the integer 32.
constexpr DWORD float_bits(float value) { return bit_cast<DWORD>(value); }
}  // namespace

void apply_states(const RenderStatePair* table, int count) {
    // Results are not checked, and count must not exceed the table's length; zero sends nothing.
    for (int i = 0; i < count; ++i) device->SetRenderState(table[i].state, table[i].value);
}

// clang-format off
const RenderStatePair sunburst_states[4] = {
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
};

// Point sprites of 32 pixels that darken what they cover: the destination is
// multiplied by one minus the source colour.
const RenderStatePair particle_states[13] = {
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_POINTSPRITEENABLE, TRUE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSIZE_MIN, float_bits(0.0f)},
    {D3DRS_POINTSCALE_A, float_bits(0.0f)},
    {D3DRS_POINTSCALE_B, float_bits(0.0f)},
    {D3DRS_POINTSCALE_C, float_bits(0.0f)},
    {D3DRS_POINTSIZE, float_bits(32.0f)},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ZERO},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR},
};

// No other table here names the point sprite state, so it would stay on for later effects. The
// blend factors may stay, since each table that enables blending sets its own.
const RenderStatePair particle_end_states[2] = {
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
};

// Source alpha weighs the texture against what is already drawn: alpha 0 keeps the background,
// full alpha replaces it.
const RenderStatePair picture_states[7] = {
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};

// Blends as the picture does, but leaves fog as it finds it.
const RenderStatePair scroller_states[6] = {
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};

// The shutters and the exit fade: drawn over everything, without blending.
const RenderStatePair opaque_states[5] = {
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
};
// clang-format on
