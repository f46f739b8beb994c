// SPDX-License-Identifier: Zlib
#include "display/tile_quad.h"

#include "display/device.h"

// Builds a textured quad once, then only its corner positions change from tile to tile, so a
// colour set beforehand tints a whole grid. The caller sets the vertex format, render states and
// filters before drawing.
TileQuad make_tile_quad() {
    TileQuad quad;
    for (TexturedVertex& vertex : quad.vertices)
        vertex = TexturedVertex{0.0f, 0.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f};
    quad.vertices[1].u = 1.0f;
    quad.vertices[3].u = 1.0f;
    quad.vertices[2].v = 1.0f;
    quad.vertices[3].v = 1.0f;
    return quad;
}

void place_tile_quad(TileQuad& quad, float left, float top, float right, float bottom) {
    quad.vertices[0].x = left;
    quad.vertices[0].y = top;
    quad.vertices[1].x = right;
    quad.vertices[1].y = top;
    quad.vertices[2].x = left;
    quad.vertices[2].y = bottom;
    quad.vertices[3].x = right;
    quad.vertices[3].y = bottom;
}

void draw_tile_quad(const TileQuad& quad, IDirect3DTexture8* texture) {
    device->SetTexture(0, texture);
    // The vertices are read during the call, so the quad can be moved straight afterwards. Stream
    // 0 is unset by it.
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.vertices, sizeof(TexturedVertex));
}

void draw_tile_grid(TileQuad& quad, int columns, int rows, float offset, IDirect3DTexture8* const* textures) {
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            place_tile_quad(quad, static_cast<float>(kTileEdge * column), static_cast<float>(kTileEdge * row) + offset,
                            static_cast<float>(kTileEdge * (column + 1)),
                            static_cast<float>(kTileEdge * (row + 1)) + offset);
            // With 4 columns, row 1, column 2 takes textures[6] and spans x 512 to 768.
            draw_tile_quad(quad, textures[columns * row + column]);
        }
    }
}
