#include "effects/picture_grid.h"

#include "display/device.h"
#include "display/render_states.h"
#include "display/tile_quad.h"
#include "images/texture_set.h"

namespace {
constexpr int kTile = 256;
constexpr int kFirstPictureSlot = 0;
TileQuad tile_quad = {};
}  // namespace

int picture_grid_init() {
    tile_quad = make_tile_quad();
    return 0;
}

// Nine 256-pixel tiles over the left 768 pixels, one texel to a pixel: point
// filtering, so no texel bleeds into its neighbour.
void picture_grid_render() {
    set_stage0_filters(D3DTEXF_POINT);
    device->SetVertexShader(kTexturedVertexFvf);
    apply_states(picture_states);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            place_tile_quad(tile_quad, static_cast<float>(kTile * column), static_cast<float>(kTile * row),
                            static_cast<float>(kTile * (column + 1)), static_cast<float>(kTile * (row + 1)));
            draw_tile_quad(tile_quad, texture_slots[kFirstPictureSlot + 3 * row + column]);
        }
    }
    set_stage0_filters(D3DTEXF_LINEAR);
}

void picture_grid_release() {}
