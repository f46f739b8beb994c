// SPDX-License-Identifier: Zlib
// The scroller's embedded data: the glyph tables, the two atlases and the
// scroll text, checked against each other.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/glyph_tables.h"

namespace {

constexpr int kRecords = 142;
constexpr int kRecordBytes = 70;

struct Texels {
    int left, top, right, bottom;
};

int texel(float coordinate) { return static_cast<int>(std::lrint(coordinate * 256.0f)); }

Texels texels_of(const assets::GlyphCell& cell) {
    return {texel(cell.u_left), texel(cell.v_top), texel(cell.u_right), texel(cell.v_bottom)};
}

const assets::EmbeddedFile& atlas_of(int code) {
    return code < assets::kFirstSecondSetCode ? assets::glyphs_1_raw : assets::glyphs_2_raw;
}

int alpha_at(const assets::EmbeddedFile& atlas, int x, int y) { return atlas.bytes[(y * 256 + x) * 2 + 1] >> 4; }

// Cells 38 high and as wide as the advance, packed per set into rows of 256
// texels from (0, 0), a cell that would pass column 256 starting a row lower.
TEST(GlyphTables, CellsArePackedByTheRowRule) {
    const int set_starts[] = {0, 59};
    const int set_ends[] = {59, 90};
    std::vector<int> row_starts;
    for (int set = 0; set < 2; ++set) {
        int x = 0, y = 0;
        for (int code = set_starts[set]; code < set_ends[set]; ++code) {
            const int width = assets::glyph_advances[code];
            if (x + width > 256) x = 0, y += 38;
            if (x == 0) row_starts.push_back(code);
            const assets::GlyphCell& cell = assets::glyph_cells[code];
            SCOPED_TRACE("code " + std::to_string(code));
            EXPECT_EQ(cell.u_left, x / 256.0f);
            EXPECT_EQ(cell.v_top, y / 256.0f);
            EXPECT_EQ(cell.u_right, (x + width) / 256.0f);
            EXPECT_EQ(cell.v_bottom, (y + 38) / 256.0f);
            x += width;
        }
    }
    EXPECT_EQ(row_starts, (std::vector<int>{0, 12, 22, 31, 41, 49, 59, 72, 83}));
    EXPECT_EQ(assets::glyph_cells[12].u_right, 34.0f / 256.0f);
    EXPECT_EQ(assets::glyph_cells[12].v_top, 38.0f / 256.0f);
}

// Every glyph has ink in its cell and keeps the cell's outermost texels clear,
// so linear filtering at a cell's edge never shows a neighbour; nothing is
// drawn outside the cells.
TEST(GlyphAtlases, EveryGlyphIsDrawnInsideItsCell) {
    ASSERT_EQ(assets::glyphs_1_raw.size, 131'072u);
    ASSERT_EQ(assets::glyphs_2_raw.size, 131'072u);
    std::vector<bool> in_a_cell[2] = {std::vector<bool>(256 * 256), std::vector<bool>(256 * 256)};
    for (int code = 0; code < assets::kGlyphCodes; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const assets::EmbeddedFile& atlas = atlas_of(code);
        const Texels cell = texels_of(assets::glyph_cells[code]);
        int ink = 0;
        for (int y = cell.top; y < cell.bottom; ++y) {
            for (int x = cell.left; x < cell.right; ++x) {
                in_a_cell[code < assets::kFirstSecondSetCode ? 0 : 1][y * 256 + x] = true;
                const bool edge = x == cell.left || x == cell.right - 1 || y == cell.top || y == cell.bottom - 1;
                if (edge) {
                    EXPECT_EQ(alpha_at(atlas, x, y), 0) << "at " << x << ", " << y;
                }
                ink += alpha_at(atlas, x, y) > 0;
            }
        }
        EXPECT_GT(ink, 10);
    }
    const assets::EmbeddedFile* atlases[] = {&assets::glyphs_1_raw, &assets::glyphs_2_raw};
    for (int set = 0; set < 2; ++set)
        for (int texel = 0; texel < 256 * 256; ++texel)
            if (!in_a_cell[set][texel]) {
                ASSERT_EQ(atlases[set]->bytes[2 * texel] | atlases[set]->bytes[2 * texel + 1], 0)
                    << "atlas " << set + 1 << ", texel " << texel;
            }
}

struct Record {
    int count;
    float scale;
    const unsigned char* glyphs;
};

Record record(int k) {
    const unsigned char* at = assets::scroll_text_bin.bytes + k * kRecordBytes;
    const std::uint32_t bits =
        std::uint32_t{at[1]} | std::uint32_t{at[2]} << 8 | std::uint32_t{at[3]} << 16 | std::uint32_t{at[4]} << 24;
    return {static_cast<std::int8_t>(at[0]), std::bit_cast<float>(bits), at + 5};
}

int quads_of(const Record& r) {
    int quads = 0;
    for (int i = 0; i < r.count; ++i) quads += r.glyphs[i] != assets::kGapCode;
    return quads;
}

TEST(ScrollText, EveryRecordHoldsGlyphsTheAtlasesDrawAndFitsTheScreen) {
    ASSERT_EQ(assets::scroll_text_bin.size, static_cast<std::uint32_t>(kRecords * kRecordBytes));
    int empty = 0;
    for (int k = 0; k < kRecords; ++k) {
        SCOPED_TRACE("record " + std::to_string(k));
        const Record r = record(k);
        ASSERT_GE(r.count, 0);
        ASSERT_LE(r.count, 64);
        float pen = 316.0f;
        for (int i = 0; i < r.count; ++i) {
            const int code = r.glyphs[i];
            ASSERT_TRUE(code == assets::kGapCode || code < assets::kGlyphCodes) << "glyph byte " << i << ": " << code;
            pen += code == assets::kGapCode ? 16.0f : r.scale * static_cast<float>(assets::glyph_advances[code]);
        }
        for (int i = r.count; i < 65; ++i) EXPECT_EQ(r.glyphs[i], 0) << "byte " << 5 + i;
        EXPECT_LE(pen, 1024.0f);
        if (r.count == 0) {
            ++empty;
            EXPECT_EQ(r.scale, 1.0f);
        } else {
            EXPECT_GE(r.scale, 0.93f);
            EXPECT_LE(r.scale, 1.18f);
        }
        // The text rises into the window from below and leaves it before it
        // starts over.
        if (k < 12 || k >= 134) {
            EXPECT_EQ(r.count, 0);
        }
    }
    EXPECT_GE(empty, 12 + 8);
}

// Any 13 lines in the window, also across the wrap from record 141 to 0, fit
// the 832 quads of the vertex buffer.
TEST(ScrollText, No13ConsecutiveRecordsNeedMoreThan832Quads) {
    for (int first = 0; first < kRecords; ++first) {
        int quads = 0;
        for (int line = 0; line < 13; ++line) quads += quads_of(record((first + line) % kRecords));
        EXPECT_LE(quads, 832) << "from record " << first;
    }
}

}  // namespace
