// SPDX-License-Identifier: Zlib
#include "effects/picture_grid.h"

#include "display/device.h"
#include "display/render_states.h"
#include "display/tile_quad.h"
#include "images/texture_set.h"

namespace {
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
    draw_tile_grid(tile_quad, 3, 3, 0.0f, &texture_slots[kFirstPictureSlot]);
    set_stage0_filters(D3DTEXF_LINEAR);
}

void picture_grid_release() {}
