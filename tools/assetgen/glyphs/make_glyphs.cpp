// SPDX-License-Identifier: Zlib
// Draws the scroller's two glyph atlases, glyphs_1.raw and glyphs_2.raw:
// 256×256 A4R4G4B4 words, little-endian, rows top to bottom. Each glyph is a
// light fill with a dark outline, centred in the cell the glyph tables give
// it, so it reads over the yellow rays, the white background and the picture.
//
//   make_glyphs OUTPUT_DIR [PREVIEW_DIR]
//
// With PREVIEW_DIR it also writes atlases.png (both atlases over yellow, white
// and a dark picture-like ground, twice the size) and sample.png (a few lines
// set as the scroller sets them).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/glyph_tables.h"
#include "glyph_characters.h"

namespace {

constexpr int kEdge = assets::kAtlasEdge;
constexpr int kCellHeight = assets::kGlyphHeight;
// The nominal size handed to FreeType, not the height of any one glyph; draw_glyph checks what is
// really drawn against the cell.
constexpr int kPixelSize = 31;
// Cell row of the baseline: leaves room for the tallest bracket above and the
// deepest descender below, outline included.
constexpr int kBaseline = 27;
constexpr double kOutlineRadius = 2.0;
// Must reach every texel that outline_weight gives more than 0. With a radius of 2.0 the weight is
// 0 from a distance of 2.5, so 2 texels are enough; a larger radius needs a larger reach, and
// kInset grows with it.
constexpr int kOutlineReach = 2;
// Texels kept clear around every glyph, so linear filtering at a cell's edge
// never picks up its neighbour's outline.
constexpr int kMargin = 1;
// How far the ink keeps from the cell's edges.
constexpr int kInset = kOutlineReach + kMargin;
// Glyphs wider than their cell are narrowed, but never below this many percent.
constexpr int kNarrowestSqueeze = 72;

// Channels run from 0 to 1 and aren't multiplied by alpha.
struct Colour {
    double r, g, b;
};
// Fill runs from white at the top of the letters to a pale blue at the bottom.
constexpr Colour kFillTop{1.0, 1.0, 1.0};
constexpr Colour kFillBottom{0.62, 0.76, 1.0};
constexpr Colour kOutline{0.04, 0.07, 0.17};

using Atlas = std::vector<std::uint16_t>;

// One glyph's ink, row by row, with values from 0 to 1. A width of 0 means that nothing was drawn,
// either because FreeType failed or because the glyph is blank.
struct Coverage {
    int width = 0;
    int rows = 0;
    int top = 0;  // above the baseline
    std::vector<double> values;
};

// Always returns false, so a caller can report and give up in one statement.
bool fail(const std::string& message) {
    std::fprintf(stderr, "make_glyphs: %s\n", message.c_str());
    return false;
}

// Only the width is squeezed. The matrix is in 16.16 fixed point, so 1.0 is 65536 and 0.72 becomes
// 47186, while the vertical factor stays at 0x10000. The transform stays set on the face, which
// does no harm because each call sets its own.
Coverage render(FT_Face face, FT_UInt index, double squeeze) {
    FT_Matrix matrix{static_cast<FT_Fixed>(std::lrint(squeeze * 65536.0)), 0, 0, 0x10000};
    FT_Set_Transform(face, &matrix, nullptr);
    Coverage coverage;
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return coverage;
    // The bitmap belongs to the face's glyph slot and is overwritten by the next load, so the
    // coverage is copied out.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    coverage.width = static_cast<int>(bitmap.width);
    coverage.rows = static_cast<int>(bitmap.rows);
    coverage.top = face->glyph->bitmap_top;
    coverage.values.resize(static_cast<std::size_t>(coverage.width * coverage.rows));
    // The source steps by pitch, which may include padding, and the copy by width. A grey level of
    // 255 becomes 1.0.
    for (int y = 0; y < coverage.rows; ++y)
        for (int x = 0; x < coverage.width; ++x)
            coverage.values[static_cast<std::size_t>(y * coverage.width + x)] =
                bitmap.buffer[y * bitmap.pitch + x] / 255.0;
    return coverage;
}

// The glyph at full size, or narrowed just enough to fit its cell.
bool render_to_fit(FT_Face face, char character, int cell_width, Coverage& coverage) {
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(static_cast<unsigned char>(character)));
    if (index == 0) return fail(std::string("the font has no glyph for '") + character + "'");
    // Room for the outline and margin is taken off both sides: a cell 20 wide leaves 14 for the
    // ink.
    const int room = cell_width - 2 * kInset;
    // Counts down from full width, so the first fit is the widest one. Each step renders again and
    // measures the real bitmap, since rounding and hinting make a computed width unreliable.
    for (int percent = 100; percent >= kNarrowestSqueeze; --percent) {
        coverage = render(face, index, percent / 100.0);
        // An empty rendering never counts as a fit, so a blank or failed glyph ends in the error
        // below instead of as an empty cell.
        if (coverage.width > 0 && coverage.width <= room) return true;
    }
    return fail(std::string("'") + character + "' does not fit a cell " + std::to_string(cell_width) + " wide");
}

// Full weight up to a distance of 1.5, then a fall to 0 at 2.5, which softens the rim. Two texels
// straight across give 0.5, (2, 1) gives about 0.26 and the corner (2, 2) gives 0.
double outline_weight(int dx, int dy) {
    const double distance = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    return std::clamp(kOutlineRadius + 0.5 - distance, 0.0, 1.0);
}

// Alpha goes in the top four bits, then red, green and blue, each rounded to 0..15. The outline
// colour at full alpha gives 1, 1 and 3 for its channels, so the word is 0xF113.
std::uint16_t pack(double a, Colour c) {
    auto nibble = [](double v) { return static_cast<std::uint16_t>(std::clamp(std::lrint(v * 15.0), 0L, 15L)); };
    return static_cast<std::uint16_t>(nibble(a) << 12 | nibble(c.r) << 8 | nibble(c.g) << 4 | nibble(c.b));
}

// The row is counted in the cell, not in the glyph, so all letters on a line share one gradient.
// Rows up to 5 are kFillTop, rows from 34 on are kFillBottom, and row 20 is about 52 percent of
// the way.
Colour fill_colour(int row) {
    const double t = std::clamp((row - 5) / 29.0, 0.0, 1.0);
    return {kFillTop.r + (kFillBottom.r - kFillTop.r) * t, kFillTop.g + (kFillBottom.g - kFillTop.g) * t,
            kFillTop.b + (kFillBottom.b - kFillTop.b) * t};
}

// Centres the glyph in its cell on the common baseline, puts the outline
// around it and writes the cell into the atlas.
bool draw_glyph(FT_Face face, int code, Atlas& atlas) {
    const assets::GlyphCell& cell = assets::glyph_cells[code];
    // The tables hold fractions of the atlas edge. Rounding, not truncating, keeps a product that
    // falls just short of a whole texel from landing one texel early.
    const int cell_left = static_cast<int>(std::lrint(cell.u_left * kEdge));
    const int cell_top = static_cast<int>(std::lrint(cell.v_top * kEdge));
    // The advance is also the cell's width, so the outline and margin on both sides are part of
    // the letter spacing.
    const int width = assets::glyph_advances[code];
    const char character = kGlyphCharacters[code];

    Coverage glyph;
    if (!render_to_fit(face, character, width, glyph)) return false;
    // Never less than kInset, because render_to_fit has made sure the ink fits. An odd texel goes
    // to the right: ink 11 wide in a cell of 20 starts at 3 + 3 / 2 = 4, leaving 4 free on the
    // left and 5 on the right.
    const int x0 = kInset + (width - 2 * kInset - glyph.width) / 2;
    const int y0 = kBaseline - glyph.top;
    // Height is never squeezed, so a glyph that is too tall stops the run. With the baseline at
    // row 27, ink that rises 22 above it starts at row 5, while a rise of 25 would start at row 2
    // and be refused.
    if (y0 < kInset || y0 + glyph.rows > kCellHeight - kInset)
        return fail(std::string("'") + character + "' is too tall for its cell");

    // The whole fill is laid out in cell coordinates first, because the outline of a texel depends
    // on ink on every side of it, including rows not yet visited.
    std::vector<double> fill(static_cast<std::size_t>(width * kCellHeight), 0.0);
    for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x)
            fill[static_cast<std::size_t>((y0 + y) * width + x0 + x)] =
                glyph.values[static_cast<std::size_t>(y * glyph.width + x)];
    auto fill_at = [&](int x, int y) {
        // Outside the cell counts as empty, so the outline loops can look past its edges without
        // checks of their own.
        if (x < 0 || y < 0 || x >= width || y >= kCellHeight) return 0.0;
        return fill[static_cast<std::size_t>(y * width + x)];
    };

    for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            // The strongest neighbour wins. Adding them up would thicken the outline wherever
            // strokes lie close together. The texel itself is included at weight 1, so the outline
            // is never weaker than the fill.
            double outline = 0.0;
            for (int dy = -kOutlineReach; dy <= kOutlineReach; ++dy)
                for (int dx = -kOutlineReach; dx <= kOutlineReach; ++dx)
                    outline = std::max(outline, fill_at(x + dx, y + dy) * outline_weight(dx, dy));
            // The fill over its outline.
            const double f = fill_at(x, y);
            // With a fill of 0.5 over an outline of 0.5, alpha is 0.5 + 0.5 * 0.5 = 0.75.
            const double alpha = f + outline * (1.0 - f);
            // Fully clear texels keep the outline's colour under zero alpha and are stored as
            // 0x0113. Linear filtering at the rim then mixes towards the outline's colour, not
            // towards black.
            Colour colour = kOutline;
            if (alpha > 0.0) {
                // Dividing by alpha undoes the weighting, so the stored colour is not multiplied
                // by alpha, as blend_texel expects. The test on alpha keeps this from dividing by
                // zero.
                const Colour top = fill_colour(y);
                const double o = outline * (1.0 - f);
                colour = {(top.r * f + kOutline.r * o) / alpha, (top.g * f + kOutline.g * o) / alpha,
                          (top.b * f + kOutline.b * o) / alpha};
            }
            const bool edge = x < kMargin || y < kMargin || x >= width - kMargin || y >= kCellHeight - kMargin;
            const std::uint16_t texel = pack(alpha, colour);
            // Tested on the packed word, so an alpha that rounds to 0 in four bits counts as
            // clear. With the present constants the ink stays 3 texels in and the outline reaches
            // 2, so this fires only if those stop agreeing.
            if (edge && texel >> 12 != 0) return fail(std::string("'") + character + "' touches its cell's edge");
            atlas[static_cast<std::size_t>((cell_top + y) * kEdge + cell_left + x)] = texel;
        }
    }
    return true;
}

// The bytes are split by hand, low one first, so the file is the same whatever the machine's byte
// order: 0xF113 is written as 13 F1.
bool write_raw(const std::string& path, const Atlas& atlas) {
    std::vector<unsigned char> bytes;
    bytes.reserve(atlas.size() * 2);
    for (std::uint16_t texel : atlas) {
        bytes.push_back(static_cast<unsigned char>(texel & 0xFF));
        bytes.push_back(static_cast<unsigned char>(texel >> 8));
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail("cannot write " + path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, since buffered data may only reach the disk then.
    return std::fclose(file) == 0 && written ? true : fail("cannot write " + path);
}

// Preview ---------------------------------------------------------------

struct Picture {
    // Three bytes per pixel, rows top to bottom. rgb must be sized by whoever makes the picture,
    // and neither set nor get checks its coordinates.
    int width, height;
    std::vector<unsigned char> rgb;
    void set(int x, int y, Colour c) {
        auto byte = [](double v) { return static_cast<unsigned char>(std::clamp(std::lrint(v * 255.0), 0L, 255L)); };
        unsigned char* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
        p[0] = byte(c.r), p[1] = byte(c.g), p[2] = byte(c.b);
    }
    Colour get(int x, int y) const {
        const unsigned char* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
    }
};

bool write_png(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here, and setjmp then
    // returns nonzero. It has to be set up before the first call that writes, and png, info and
    // file aren't changed after it, so they are still valid for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return fail("cannot write " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, &picture.rgb[static_cast<std::size_t>(y * picture.width * 3)]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// The grounds the text is seen over in the show.
Colour ground(int kind, int x, int y) {
    if (kind == 0) return {1.0, 0.85, 0.05};
    if (kind == 1) return {1.0, 1.0, 1.0};
    // Runs between 0 and 1, so every channel stays in range and the ground varies smoothly under
    // the text.
    const double wave = 0.5 + 0.5 * std::sin(x * 0.05) * std::cos(y * 0.07);
    return {0.25 + 0.4 * wave, 0.18 + 0.25 * wave, 0.3 + 0.2 * (1 - wave)};
}

// Undoes pack and lays the colour over the ground by its alpha: 0xF113 hides what is under it, and
// 0x0113 leaves it unchanged.
Colour blend_texel(Colour under, std::uint16_t texel) {
    const double a = (texel >> 12) / 15.0;
    const Colour c{((texel >> 8) & 15) / 15.0, ((texel >> 4) & 15) / 15.0, (texel & 15) / 15.0};
    return {under.r + (c.r - under.r) * a, under.g + (c.g - under.g) * a, under.b + (c.b - under.b) * a};
}

bool write_atlas_preview(const std::string& path, const Atlas (&atlases)[2]) {
    constexpr int kZoom = 2;
    Picture picture{3 * kEdge * kZoom, 2 * kEdge * kZoom, {}};
    picture.rgb.resize(static_cast<std::size_t>(picture.width * picture.height * 3));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Columns choose the ground and rows the atlas. With an edge of 256 each panel is 512
            // wide, so x = 700 is in panel 1 and shows texel column 700 / 2 % 256 = 94.
            const int kind = x / (kEdge * kZoom);
            const Atlas& atlas = atlases[y / (kEdge * kZoom)];
            const int u = x / kZoom % kEdge, v = y / kZoom % kEdge;
            picture.set(x, y, blend_texel(ground(kind, x, y), atlas[static_cast<std::size_t>(v * kEdge + u)]));
        }
    return write_png(path, picture);
}

// Sets lines as the scroller does at scale 1: cell after cell from x = 16,
// gaps 16 wide, one band per ground.
bool write_sample(const std::string& path, const Atlas (&atlases)[2]) {
    const char* lines[] = {"Veltrane: the quick brown fox jumps",   "over 24 lazy dogs, (twice) & more!",
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", "\"Hello\" - it's 3:15; 50% @ #1 $9 +/=",
                           "[a] \\b| <c> ~d * e_f ? g.h",           "The Escape key ends the show."};
    constexpr int kLines = sizeof lines / sizeof lines[0];
    // Each of the three bands holds all the lines, one cell height apiece.
    Picture picture{900, 3 * kLines * kCellHeight, {}};
    picture.rgb.resize(static_cast<std::size_t>(picture.width * picture.height * 3));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.set(x, y, ground(y / (kLines * kCellHeight), x, y));
    for (int band = 0; band < 3; ++band)
        for (int line = 0; line < kLines; ++line) {
            int pen = 16;
            const int top = (band * kLines + line) * kCellHeight;
            for (const char* c = lines[line]; *c; ++c) {
                const int code = glyph_code_of(*c);
                // A space has no glyph code, so it only moves the pen.
                if (code < 0) {
                    pen += 16;
                    continue;
                }
                const assets::GlyphCell& cell = assets::glyph_cells[code];
                // The same split as in main: codes from kFirstSecondSetCode on are in the second
                // atlas. The two have to agree, or letters would be cut from the wrong sheet.
                const Atlas& atlas = atlases[code < assets::kFirstSecondSetCode ? 0 : 1];
                const int u0 = static_cast<int>(std::lrint(cell.u_left * kEdge));
                const int v0 = static_cast<int>(std::lrint(cell.v_top * kEdge));
                // The test on pen + x cuts a long line off at the right edge; without it, set
                // would spill into the start of the next row.
                for (int y = 0; y < kCellHeight; ++y)
                    for (int x = 0; x < assets::glyph_advances[code] && pen + x < picture.width; ++x)
                        picture.set(pen + x, top + y,
                                    blend_texel(picture.get(pen + x, top + y),
                                                atlas[static_cast<std::size_t>((v0 + y) * kEdge + u0 + x)]));
                // The next cell starts where this one ends, so cells never overlap and the blend
                // order doesn't matter.
                pen += assets::glyph_advances[code];
            }
        }
    return write_png(path, picture);
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong usage exits with 2 and every later failure with 1. Neither directory is created, so a
    // missing one shows up as a file that can't be written.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_glyphs OUTPUT_DIR [PREVIEW_DIR]\n");
        return 2;
    }
    const std::string output = argv[1];

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) {
        fail("FreeType did not start");
        return 1;
    }
    if (FT_New_Face(library, VELTRANE_GLYPH_FONT, 0, &face) != 0) {
        fail(std::string("cannot open ") + VELTRANE_GLYPH_FONT);
        return 1;
    }
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face, 0, kPixelSize);

    // Starts at zero, so texels that no cell covers stay fully transparent.
    Atlas atlases[2] = {Atlas(kEdge * kEdge, 0), Atlas(kEdge * kEdge, 0)};
    bool drawn = true;
    // Stops at the first glyph that fails, and draw_glyph has already said why.
    for (int code = 0; code < assets::kGlyphCodes && drawn; ++code)
        drawn = draw_glyph(face, code, atlases[code < assets::kFirstSecondSetCode ? 0 : 1]);
    // The face goes before the library that owns it. Both can go here because the atlases hold
    // their own copies of the ink.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // No file is written unless every glyph was drawn, so a failed run leaves earlier atlases as
    // they were.
    if (!drawn) return 1;

    if (!write_raw(output + "/glyphs_1.raw", atlases[0]) || !write_raw(output + "/glyphs_2.raw", atlases[1])) return 1;
    if (argc == 3) {
        const std::string preview = argv[2];
        if (!write_atlas_preview(preview + "/atlases.png", atlases) || !write_sample(preview + "/sample.png", atlases))
            return 1;
    }
    return 0;
}
