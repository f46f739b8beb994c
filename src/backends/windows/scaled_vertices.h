// SPDX-License-Identifier: Zlib
// Screen vertices (D3DFVF_XYZRHW) drawn S times as large, where the frame is
// placed in the back buffer. Direct3D draws their positions as they are,
// bypassing the viewport, so only the vertices themselves can be scaled: x
// and y, the first two floats of each vertex, multiplied as our OpenGL layer
// multiplies them (X · S, where Direct3D then puts pixel centres of its own),
// then moved by the whole pixels of the frame's corner; z, rhw and the rest
// as they are.
#pragma once

#include <windows.h>

#include <d3d8.h>

#include "backends/windows/frame_placement.h"

// Whether vertices of the format (a vertex shader handle that is a format
// code) hold screen positions.
bool has_screen_positions(DWORD fvf);

// The bytes of one vertex of the format; 0 for a format not known here.
UINT vertex_bytes(DWORD fvf);

// The vertices a draw of so many primitives of the type takes.
UINT vertices_drawn(D3DPRIMITIVETYPE type, UINT primitive_count);

// Places x and y of count vertices, stride bytes apart, in the frame.
void scale_positions(BYTE* vertices, UINT count, UINT stride, const FramePlacement& placement);

// A rectangle of the show's pixels, as the frame's pixels whose centres it
// holds, in the back buffer.
D3DRECT placed_rect(const D3DRECT& rect, const FramePlacement& placement);
