// SPDX-License-Identifier: Zlib
#include "backends/windows/scaled_vertices.h"

#include <cstring>

bool has_screen_positions(DWORD fvf) {
    // Handles of vertex shaders made from code are odd; format codes even.
    return (fvf & D3DFVF_RESERVED0) == 0 && (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
}

UINT vertex_bytes(DWORD fvf) {
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW) return 0;
    UINT bytes = 4 * sizeof(float);
    if (fvf & D3DFVF_PSIZE) bytes += sizeof(float);
    if (fvf & D3DFVF_DIFFUSE) bytes += sizeof(DWORD);
    if (fvf & D3DFVF_SPECULAR) bytes += sizeof(DWORD);
    const DWORD coordinates = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (DWORD set = 0; set < coordinates; ++set) {
        // Two bits a set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
        static constexpr UINT kFloats[] = {2, 3, 4, 1};
        bytes += kFloats[(fvf >> (16 + 2 * set)) & 3] * sizeof(float);
    }
    return bytes;
}

UINT vertices_drawn(D3DPRIMITIVETYPE type, UINT primitive_count) {
    switch (type) {
    case D3DPT_POINTLIST: return primitive_count;
    case D3DPT_LINELIST: return 2 * primitive_count;
    case D3DPT_LINESTRIP: return primitive_count + 1;
    case D3DPT_TRIANGLELIST: return 3 * primitive_count;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitive_count + 2;
    default: return 0;
    }
}

// A position that lands exactly on a pixel centre, as scaled ones often do,
// is moved this much toward the top left, as our OpenGL layer moves every
// position: the centre then falls inside a left or top edge and outside a
// right or bottom one, as Direct3D's fill rule has it, whatever the
// rounding on the way (Wine's Direct3D puts some such edges a hair to the
// other side when the frame is moved off the back buffer's corner, and a
// picture tile's first column of pixels then samples its last texel).
constexpr float kNudge = 1.0f / 128.0f;

void scale_positions(BYTE* vertices, UINT count, UINT stride, const FramePlacement& placement) {
    const float sx = placement.frame.x(), sy = placement.frame.y();
    const float left = static_cast<float>(placement.left) - kNudge, top = static_cast<float>(placement.top) - kNudge;
    for (UINT i = 0; i < count; ++i, vertices += stride) {
        float position[2];
        std::memcpy(position, vertices, sizeof position);
        position[0] = position[0] * sx + left;
        position[1] = position[1] * sy + top;
        std::memcpy(vertices, position, sizeof position);
    }
}

D3DRECT placed_rect(const D3DRECT& rect, const FramePlacement& placement) {
    const D3DRECT scaled = scaled_rect(rect, placement.frame);
    return D3DRECT{scaled.x1 + placement.left, scaled.y1 + placement.top, scaled.x2 + placement.left,
                   scaled.y2 + placement.top};
}
