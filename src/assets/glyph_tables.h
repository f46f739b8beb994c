// SPDX-License-Identifier: Zlib
// The scroller's glyph tables: how wide each glyph is and where its cell lies
// in its atlas. Shared by the show and by the atlas generator, so the atlases
// are drawn into exactly the cells the show cuts out.
#pragma once

#include <cstdint>

namespace assets {

constexpr int kGlyphCodes = 90;
// Codes below this come from the first atlas, the rest from the second.
constexpr int kFirstSecondSetCode = 59;
// Moves the pen without drawing.
constexpr std::uint8_t kGapCode = 0xFF;
constexpr int kGlyphHeight = 38;
constexpr int kAtlasEdge = 256;

// A glyph's cell in its atlas, in texture coordinates.
struct GlyphCell {
    float u_left;
    float v_top;
    float u_right;
    float v_bottom;
};

// Pen advance in pixels at scale 1, which is also the cell's width in texels.
extern const std::int32_t glyph_advances[kGlyphCodes];
extern const GlyphCell glyph_cells[kGlyphCodes];

}  // namespace assets
