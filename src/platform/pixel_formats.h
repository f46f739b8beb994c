// SPDX-License-Identifier: Zlib
// How many bytes a pixel takes in each texture format the show can meet.
#pragma once

#include "platform/d3d8.h"

// 0 for the block-compressed formats and for formats the show never uses.
constexpr UINT bytes_per_pixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: return 2;
    default: return 0;
    }
}
