// SPDX-License-Identifier: Zlib
// A 256-pixel square of texture drawn as a four-vertex strip: top-left,
// top-right, bottom-left, bottom-right. The picture grid and the exit fade
// each own one and move it from tile to tile.
#pragma once

#include "display/vertices.h"

// The edge of a tile, in screen pixels and in texels.
constexpr int kTileEdge = 256;

struct TileQuad {
    TexturedVertex vertices[4];
};

// Opaque white, texture coordinates spanning the whole texture, at the origin.
TileQuad make_tile_quad();

// Moves the quad to the square with the given edges, in screen pixels.
void place_tile_quad(TileQuad& quad, float left, float top, float right, float bottom);

// Draws the quad with the given texture on stage 0.
void draw_tile_quad(const TileQuad& quad, IDirect3DTexture8* texture);

// Draws a grid of columns × rows tiles from the screen's top-left corner moved
// down by offset pixels, row by row: tile k with textures[k].
void draw_tile_grid(TileQuad& quad, int columns, int rows, float offset, IDirect3DTexture8* const* textures);
