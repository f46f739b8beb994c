// SPDX-License-Identifier: Zlib
// The two screen-space vertex layouts: pre-transformed positions in pixels of
// the 1024×768 back buffer, with no transform and no lighting.
#pragma once

#include "platform/d3d8.h"

struct ColorVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
};

struct TexturedVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

static_assert(sizeof(ColorVertex) == 20);
static_assert(sizeof(TexturedVertex) == 28);

constexpr DWORD kColorVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr DWORD kTexturedVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kColorVertexFvf == 0x044 && kTexturedVertexFvf == 0x144);
