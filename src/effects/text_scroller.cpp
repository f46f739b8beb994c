// SPDX-License-Identifier: Zlib
#include "effects/text_scroller.h"
#include "effects/text_scroller_testing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/bit_cast.h"
#include "base/clock.h"
#include "assets/assets.h"
#include "assets/glyph_tables.h"
#include "display/device.h"
#include "display/render_states.h"
#include "display/vertices.h"
#include "images/texture_set.h"

namespace {

constexpr int kRecords = 142;
constexpr int kRecordBytes = 70;
constexpr int kMaxGlyphBytes = kRecordBytes - 5;
constexpr int kLinesDrawn = 13;
// 13 lines of 64 glyphs.
constexpr int kQuads = 832;
constexpr UINT kVertexCount = 4 * kQuads;
constexpr UINT kIndexCount = 6 * kQuads;
constexpr UINT kVertexBufferBytes = kVertexCount * sizeof(TexturedVertex);
constexpr UINT kIndexBufferBytes = kIndexCount * sizeof(std::uint16_t);
static_assert(kVertexBufferBytes == 93'184 && kIndexBufferBytes == 9'984);

constexpr float kLineHeight = 38.0f;
constexpr float kLineLeft = 316.0f;
constexpr float kWindowTop = 340.0f;
constexpr float kWindowHeight = 380.0f;
constexpr float kFadeHeight = 38.0f;
constexpr float kGapWidth = 16.0f;
constexpr float kPixelsPerSecond = 24.0f;
// 4.606 pixels more than the 142 lines: a short pause before the text repeats.
constexpr float kWrapPosition = 5400.606f;
constexpr D3DCOLOR kWhite = 0x00FFFFFF;

IDirect3DVertexBuffer8* vertex_buffer = nullptr;
IDirect3DIndexBuffer8* index_buffer = nullptr;
float scroll_position = 0.0f;
const unsigned char* test_records = nullptr;
// Quads written this frame: the first set from quad 0 up, the second from
// quad 831 down, so each set is one contiguous range of the one buffer.
std::int32_t first_set_count = 0;
std::int32_t second_set_count = 0;

const unsigned char* line_records() { return test_records ? test_records : assets::scroll_text_bin.bytes; }

float read_scale(const unsigned char* bytes) {
    return bit_cast<float>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                           std::uint32_t{bytes[3]} << 24);
}

// White with the alpha of a height in the window: fading in over the lowest
// 38 pixels, out over the highest 38.
D3DCOLOR line_colour(float window_y) {
    long alpha = 0;
    if (window_y < 0.0f)
        alpha = 0;
    else if (window_y < kFadeHeight)
        alpha = std::lrint(255.0f * (window_y / kFadeHeight));
    else if (window_y < kWindowHeight - kFadeHeight)
        alpha = 255;
    else if (window_y < kWindowHeight)
        alpha = std::lrint(255.0f * ((kWindowHeight - window_y) / kFadeHeight));
    return static_cast<D3DCOLOR>(alpha) << 24 | kWhite;
}

struct LineEdges {
    float top;  // screen y
    D3DCOLOR top_colour;
    D3DCOLOR bottom_colour;
};

// Only position, colour and texture coordinates: z and rhw were set by init.
void set_vertex(TexturedVertex& vertex, float x, float y, D3DCOLOR colour, float u, float v) {
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = colour;
    vertex.u = u;
    vertex.v = v;
}

// Top-left, top-right, bottom-left, bottom-right.
void write_quad(TexturedVertex* quad, float left, float width, const LineEdges& line, const assets::GlyphCell& cell) {
    const float right = left + width;
    const float bottom = line.top + kLineHeight;
    set_vertex(quad[0], left, line.top, line.top_colour, cell.u_left, cell.v_top);
    set_vertex(quad[1], right, line.top, line.top_colour, cell.u_right, cell.v_top);
    set_vertex(quad[2], left, bottom, line.bottom_colour, cell.u_left, cell.v_bottom);
    set_vertex(quad[3], right, bottom, line.bottom_colour, cell.u_right, cell.v_bottom);
}

// The quad a glyph code takes next, or -1 once the buffer is full.
int next_quad(int code) {
    if (first_set_count + second_set_count == kQuads) return -1;
    if (code < assets::kFirstSecondSetCode) return first_set_count++;
    return kQuads - 1 - second_set_count++;
}

void fill_line(TexturedVertex* vertices, const unsigned char* record, const LineEdges& line) {
    // The count is a signed byte; a record holds at most 65 glyph bytes.
    const int count = std::clamp(static_cast<int>(static_cast<std::int8_t>(record[0])), 0, kMaxGlyphBytes);
    const float scale = read_scale(record + 1);
    const unsigned char* glyphs = record + 5;
    float pen = kLineLeft;
    for (int i = 0; i < count; ++i) {
        const int code = glyphs[i];
        if (code == assets::kGapCode) {
            pen += kGapWidth;
            continue;
        }
        // Nothing else but glyph codes is drawn.
        if (code >= assets::kGlyphCodes) continue;
        const int quad = next_quad(code);
        if (quad < 0) return;
        const float width = scale * static_cast<float>(assets::glyph_advances[code]);
        write_quad(vertices + 4 * quad, pen, width, line, assets::glyph_cells[code]);
        pen += width;
    }
}

// The 13 lines that stand in the window, from the one whose top edge is at or
// just above the window's top.
void fill_lines(TexturedVertex* vertices) {
    const double lines_risen = std::floor(static_cast<double>(scroll_position) / kLineHeight);
    const long first_line = std::lrint(lines_risen);
    float y = static_cast<float>(first_line) * kLineHeight - scroll_position;
    long record = (first_line % kRecords + kRecords) % kRecords;
    const unsigned char* records = line_records();
    for (int line = 0; line < kLinesDrawn; ++line) {
        const LineEdges edges{y + kWindowTop, line_colour(y), line_colour(y + kLineHeight)};
        fill_line(vertices, records + record * kRecordBytes, edges);
        y += kLineHeight;
        record = record == kRecords - 1 ? 0 : record + 1;
    }
}

bool prepare_vertices() {
    BYTE* locked = nullptr;
    if (vertex_buffer->Lock(0, 0, &locked, D3DLOCK_DISCARD) != D3D_OK) return false;
    auto* vertices = reinterpret_cast<TexturedVertex*>(locked);
    for (UINT i = 0; i < kVertexCount; ++i) {
        vertices[i].z = 0.5f;
        vertices[i].rhw = 1.0f;
        vertices[i].diffuse = 0xFFFFFFFF;
    }
    vertex_buffer->Unlock();
    return true;
}

// Two triangles per quad: top-left, top-right, bottom-left and bottom-left,
// top-right, bottom-right.
bool prepare_indices() {
    BYTE* locked = nullptr;
    if (index_buffer->Lock(0, 0, &locked, 0) != D3D_OK) return false;
    auto* indices = reinterpret_cast<std::uint16_t*>(locked);
    for (int quad = 0; quad < kQuads; ++quad) {
        const int first = 4 * quad;
        const int corners[6] = {first, first + 1, first + 2, first + 2, first + 1, first + 3};
        for (int i = 0; i < 6; ++i) indices[6 * quad + i] = static_cast<std::uint16_t>(corners[i]);
    }
    index_buffer->Unlock();
    return true;
}

void advance_position(float delta) {
    scroll_position += delta * kPixelsPerSecond;
    if (scroll_position >= kWrapPosition) scroll_position -= kWrapPosition;
}

}  // namespace

int text_scroller_init() {
    scroll_position = 0.0f;
    first_set_count = 0;
    second_set_count = 0;
    if (device->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTexturedVertexFvf,
                                   D3DPOOL_DEFAULT, &vertex_buffer) != D3D_OK)
        return -1;
    // z and rhw are written here only; a buffer that cannot be filled is as
    // good as none.
    if (!prepare_vertices()) return -1;
    if (device->CreateIndexBuffer(kIndexBufferBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                  &index_buffer) != D3D_OK)
        return -1;
    return prepare_indices() ? 0 : -1;
}

void text_scroller_render() {
    first_set_count = 0;
    second_set_count = 0;
    BYTE* locked = nullptr;
    // Flags 0 keep z and rhw. Without the buffer nothing is drawn this frame;
    // the text keeps rising.
    if (vertex_buffer->Lock(0, 0, &locked, 0) == D3D_OK) {
        fill_lines(reinterpret_cast<TexturedVertex*>(locked));
        vertex_buffer->Unlock();
    }

    device->SetStreamSource(0, vertex_buffer, sizeof(TexturedVertex));
    device->SetVertexShader(kTexturedVertexFvf);
    device->SetIndices(index_buffer, 0);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    apply_states(scroller_states);

    const auto first = static_cast<UINT>(first_set_count);
    const auto second = static_cast<UINT>(second_set_count);
    device->SetTexture(0, texture_slots[kFirstAtlasSlot]);
    if (first > 0) device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4 * first, 0, 2 * first);
    device->SetTexture(0, texture_slots[kSecondAtlasSlot]);
    if (second > 0)
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kVertexCount - 4 * second, 4 * second,
                                     kIndexCount - 6 * second, 2 * second);

    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    advance_position(frame_delta);
}

void text_scroller_release() {
    if (vertex_buffer) vertex_buffer->Release();
    vertex_buffer = nullptr;
    if (index_buffer) index_buffer->Release();
    index_buffer = nullptr;
}

float text_scroller_position() { return scroll_position; }

void text_scroller_set_position(float position) { scroll_position = position; }

void text_scroller_use_text(const unsigned char* records) { test_records = records; }
