// SPDX-License-Identifier: Zlib
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "assets/glyph_tables.h"
#include "device_fixture.h"
#include "display/vertices.h"
#include "effects/text_scroller.h"
#include "effects/text_scroller_testing.h"
#include "images/texture_set.h"

namespace {

constexpr int kRecords = 142;
constexpr int kRecordBytes = 70;
constexpr int kGap = 0xFF;

// A text of 142 line records, empty until a test writes a line.
struct Text {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kRecords * kRecordBytes, 0);

    // Count as given (a signed byte), then as many glyph bytes as there are.
    void raw_line(int record, int count, const std::vector<int>& glyphs, float scale = 1.0f) {
        unsigned char* at = &bytes[static_cast<std::size_t>(record * kRecordBytes)];
        at[0] = static_cast<unsigned char>(count);
        std::memcpy(at + 1, &scale, 4);
        for (std::size_t i = 0; i < glyphs.size(); ++i) at[5 + i] = static_cast<unsigned char>(glyphs[i]);
    }
    void line(int record, const std::vector<int>& glyphs, float scale = 1.0f) {
        raw_line(record, static_cast<int>(glyphs.size()), glyphs, scale);
    }
};

// Record k holds one first-set glyph, code k mod 59: quad n is line n, and its
// glyph tells which record the line shows.
Text one_glyph_per_record() {
    Text text;
    for (int k = 0; k < kRecords; ++k) text.line(k, {k % 59});
    return text;
}

std::uint32_t alpha_of(D3DCOLOR colour) { return colour >> 24; }

class TextScroller : public OnRecordingDevice {
protected:
    void SetUp() override {
        OnRecordingDevice::SetUp();
        recorder_->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &first_atlas_);   // texture1
        recorder_->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &second_atlas_);  // texture2
        texture_slots[9] = first_atlas_;
        texture_slots[10] = second_atlas_;
        frame_delta = 0.0f;
    }

    void TearDown() override {
        text_scroller_release();
        text_scroller_use_text(nullptr);
        texture_slots[9] = texture_slots[10] = nullptr;
        first_atlas_->Release();
        second_atlas_->Release();
        OnRecordingDevice::TearDown();
    }

    void init() {
        ASSERT_EQ(text_scroller_init(), 0);
        recorder_->clear_calls();
    }

    // One frame of the text from the position.
    void render_at(const Text& text, float position) {
        text_scroller_use_text(text.bytes.data());
        text_scroller_set_position(position);
        recorder_->clear_calls();
        text_scroller_render();
    }

    RecordingVertexBuffer& vertex_buffer() const {
        return *static_cast<RecordingVertexBuffer*>(recorder_->stream_buffer);
    }

    TexturedVertex vertex(int index) const {
        TexturedVertex vertex;
        std::memcpy(&vertex, vertex_buffer().data.data() + index * sizeof(TexturedVertex), sizeof vertex);
        return vertex;
    }

    // Expects quad q to show the glyph's cell from x = left, w wide, with its
    // top edge at screen y = top.
    void expect_quad(int q, int code, float left, float width, float top) const {
        SCOPED_TRACE("quad " + std::to_string(q) + ", code " + std::to_string(code));
        const assets::GlyphCell& cell = assets::glyph_cells[code];
        const float xs[4] = {left, left + width, left, left + width};
        const float ys[4] = {top, top, top + 38.0f, top + 38.0f};
        const float us[4] = {cell.u_left, cell.u_right, cell.u_left, cell.u_right};
        const float vs[4] = {cell.v_top, cell.v_top, cell.v_bottom, cell.v_bottom};
        for (int corner = 0; corner < 4; ++corner) {
            const TexturedVertex v = vertex(4 * q + corner);
            EXPECT_EQ(v.x, xs[corner]) << "corner " << corner;
            EXPECT_EQ(v.y, ys[corner]) << "corner " << corner;
            EXPECT_EQ(v.u, us[corner]) << "corner " << corner;
            EXPECT_EQ(v.v, vs[corner]) << "corner " << corner;
        }
    }

    std::vector<std::string> calls_starting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : recorder_->calls())
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }

    IDirect3DTexture8* first_atlas_ = nullptr;
    IDirect3DTexture8* second_atlas_ = nullptr;
};

TEST_F(TextScroller, InitPreparesEveryVertexAndTheIndicesOfEveryQuad) {
    take_calls();
    ASSERT_EQ(text_scroller_init(), 0);
    const std::vector<std::string> made = {
        "CreateVertexBuffer(93184, 0x00000208, 0x00000144, 0)",  // dynamic, write-only, default pool
        "vertex_buffer3.Lock(0, 0, 8192)",                       // discard
        "vertex_buffer3.Unlock()",
        "CreateIndexBuffer(9984, 0x00000008, 101, 1)",  // write-only, 16-bit, managed
        "index_buffer4.Lock(0, 0, 0)",
        "index_buffer4.Unlock()",
    };
    EXPECT_EQ(take_calls(), made);

    const Text empty;
    text_scroller_use_text(empty.bytes.data());
    text_scroller_render();  // binds the buffers, so the test can find them
    for (int i = 0; i < 3328; ++i) {
        const TexturedVertex v = vertex(i);
        ASSERT_TRUE(v.z == 0.5f && v.rhw == 1.0f && v.diffuse == 0xFFFFFFFF) << "vertex " << i;
    }

    const auto& indices = *static_cast<RecordingIndexBuffer*>(recorder_->index_buffer);
    for (int q = 0; q < 832; ++q) {
        std::uint16_t six[6];
        std::memcpy(six, indices.data.data() + q * 12, sizeof six);
        const int first = 4 * q;
        ASSERT_TRUE(six[0] == first && six[1] == first + 1 && six[2] == first + 2 && six[3] == first + 2 &&
                    six[4] == first + 1 && six[5] == first + 3)
            << "quad " << q;
    }
}

// Each failure leaves init at -1 without writing through a lock that failed;
// release frees whatever was created (the sanitizer run checks for leaks).
TEST_F(TextScroller, InitFailsWhenABufferCannotBeMadeOrFilled) {
    // A buffer's lock is told apart by the call just logged for it.
    auto locking = [this](const char* buffer) {
        return [this, buffer](const std::string& operation, int) {
            return operation == "Lock" && recorder_->calls().back().rfind(buffer, 0) == 0;
        };
    };
    const struct {
        const char* name;
        FailurePlan plan;
    } cases[] = {
        {"vertex buffer not made", [](const std::string& operation, int) { return operation == "CreateVertexBuffer"; }},
        {"vertex buffer not locked", locking("vertex_buffer")},
        {"index buffer not made", [](const std::string& operation, int) { return operation == "CreateIndexBuffer"; }},
        {"index buffer not locked", locking("index_buffer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->failures = c.plan;
        EXPECT_EQ(text_scroller_init(), -1);
        text_scroller_release();
    }
}

TEST_F(TextScroller, AFrameFillsOneLockedBufferAndDrawsEachAtlasOnce) {
    init();
    Text text;
    text.line(0, {60, kGap, 5, 70});  // second, first, second set
    text.line(1, {59});
    render_at(text, 0.0f);

    // Second-set quads from 831 down in line order, first-set from 0 up.
    expect_quad(831, 60, 316.0f, 26.0f, 340.0f);
    expect_quad(0, 5, 358.0f, 19.0f, 340.0f);
    expect_quad(830, 70, 377.0f, 23.0f, 340.0f);
    expect_quad(829, 59, 316.0f, 24.0f, 378.0f);

    const std::vector<std::string> expected = {
        "vertex_buffer3.Lock(0, 0, 0)",
        "vertex_buffer3.Unlock()",
        "SetStreamSource(0, vertex_buffer3, 28)",
        "SetVertexShader(0x00000144)",
        "SetIndices(index_buffer4, 0)",
        "SetTextureStageState(0, 13, 3)",
        "SetTextureStageState(0, 14, 3)",
        "SetTextureStageState(0, 4, 4)",
        "SetRenderState(7, 0)",
        "SetRenderState(22, 1)",
        "SetRenderState(137, 0)",
        "SetRenderState(27, 1)",
        "SetRenderState(19, 5)",
        "SetRenderState(20, 6)",
        "SetTexture(0, texture1)",
        "DrawIndexedPrimitive(4, 0, 4, 0, 2)",
        "SetTexture(0, texture2)",
        "DrawIndexedPrimitive(4, 3316, 12, 4974, 6)",  // quads 829–831
        "SetTextureStageState(0, 13, 1)",
        "SetTextureStageState(0, 14, 1)",
        "SetTextureStageState(0, 4, 2)",
    };
    EXPECT_EQ(recorder_->calls(), expected);
    EXPECT_EQ(recorder_->stage_state(D3DTSS_ADDRESSU), D3DTADDRESS_WRAP);
    EXPECT_EQ(recorder_->stage_state(D3DTSS_ADDRESSV), D3DTADDRESS_WRAP);
    EXPECT_EQ(recorder_->stage_state(D3DTSS_ALPHAOP), D3DTOP_SELECTARG1);
    EXPECT_EQ(recorder_->texture, second_atlas_);
}

TEST_F(TextScroller, ASetWithNoGlyphInTheWindowIsNotDrawnButItsAtlasIsStillBound) {
    init();
    struct Case {
        const char* name;
        std::vector<int> glyphs;
        std::vector<std::string> draws;
    } cases[] = {
        {"first set only", {0, 1, kGap, 58}, {"DrawIndexedPrimitive(4, 0, 12, 0, 6)"}},
        {"second set only", {59, 89}, {"DrawIndexedPrimitive(4, 3320, 8, 4980, 4)"}},
        {"gaps only", {kGap, kGap}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text text;
        text.line(3, c.glyphs);
        render_at(text, 0.0f);
        EXPECT_EQ(calls_starting("DrawIndexedPrimitive"), c.draws);
        const std::vector<std::string> bound = {"SetTexture(0, texture1)", "SetTexture(0, texture2)"};
        EXPECT_EQ(calls_starting("SetTexture("), bound);
    }
}

TEST_F(TextScroller, GapsIgnoreTheLineScaleWhileGlyphsAreScaled) {
    init();
    Text text;
    text.line(0, {12, kGap, 12, kGap, kGap, 0}, 1.5f);  // m (advance 34), gap, m, two gaps, a (23)
    text.line(1, {kGap, 0}, 0.9359f);
    render_at(text, 0.0f);

    expect_quad(0, 12, 316.0f, 51.0f, 340.0f);
    expect_quad(1, 12, 383.0f, 51.0f, 340.0f);  // 316 + 51 + 16
    expect_quad(2, 0, 466.0f, 34.5f, 340.0f);   // 383 + 51 + 2 × 16
    expect_quad(3, 0, 332.0f, 0.9359f * 23.0f, 378.0f);
}

TEST_F(TextScroller, AnEmptyRecordDrawsNothingButTakesItsLine) {
    init();
    Text text;
    text.line(0, {0});
    text.line(2, {1});
    render_at(text, 0.0f);

    expect_quad(0, 0, 316.0f, 23.0f, 340.0f);
    expect_quad(1, 1, 316.0f, 24.0f, 416.0f);
    EXPECT_EQ(calls_starting("DrawIndexedPrimitive"), std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 8, 0, 4)"});
}

// Which record each of the 13 lines shows and where the first one stands.
TEST_F(TextScroller, LinesFollowTheScrollPositionAndRecord0FollowsRecord141) {
    init();
    const Text text = one_glyph_per_record();
    struct Case {
        float position;
        int first_record;
        float first_top;  // screen y
    } cases[] = {
        {0.0f, 0, 340.0f},  // the first frame: record 0 at the top of the window
        {10.0f, 0, 330.0f},
        {5358.0f, 141, 340.0f},  // the last record, record 0 below it
        {5398.0f, 0, 338.0f},    // 142 lines risen: record 0 again
        {5400.6f, 0, 335.39990234375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        render_at(text, c.position);
        for (int line = 0; line < 13; ++line) {
            const int code = (c.first_record + line) % kRecords % 59;
            expect_quad(line, code, 316.0f, static_cast<float>(assets::glyph_advances[code]),
                        c.first_top + 38.0f * static_cast<float>(line));
        }
    }
}

// Every line is white; its edges fade out over the top 38 pixels of the
// window and in over the bottom 38, rounded to nearest with ties to even.
TEST_F(TextScroller, LineEdgesFadeAtTheTopAndBottomOfTheWindow) {
    init();
    const Text text = one_glyph_per_record();
    struct Case {
        float position;
        // Alpha of line 0's bottom edge (window y 38 - position) and of line
        // 9's (380 - position); every line keeps its top edge's alpha from
        // the line above.
        std::uint32_t top_fade, bottom_fade;
    } cases[] = {
        {0.0f, 255, 0},     // the first frame: record 0's top 0, its bottom 255
        {10.0f, 188, 67},   // window y 28 and 370
        {19.0f, 128, 128},  // 127.5 both: the even 128
        {5398.0f, 242, 13},
        // In single precision these edges land exactly on 254.5 and 60.5.
        {0x1.312ep-4f, 254, 1},
        {0x1.208058p+3f, 195, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        render_at(text, c.position);
        const std::uint32_t t = c.top_fade, b = c.bottom_fade;
        const std::uint32_t expected[13][2] = {{0, t},     {t, 255},   {255, 255}, {255, 255}, {255, 255},
                                               {255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, b},
                                               {b, 0},     {0, 0},     {0, 0}};
        for (int line = 0; line < 13; ++line) {
            SCOPED_TRACE("line " + std::to_string(line));
            EXPECT_EQ(alpha_of(vertex(4 * line).diffuse), expected[line][0]);
            EXPECT_EQ(alpha_of(vertex(4 * line + 1).diffuse), expected[line][0]);
            EXPECT_EQ(alpha_of(vertex(4 * line + 2).diffuse), expected[line][1]);
            EXPECT_EQ(alpha_of(vertex(4 * line + 3).diffuse), expected[line][1]);
            EXPECT_EQ(vertex(4 * line).diffuse & 0x00FFFFFF, 0x00FFFFFFu);
        }
    }
}

TEST_F(TextScroller, TheTextRisesAfterDrawingAndWrapsOnceAt5400_606) {
    init();
    struct Case {
        float position, delta, after;
    } cases[] = {
        {0.0f, 1.0f / 64.0f, 0.375f},
        {5400.5f, 0.01f, 0.13427734375f},  // 5400.740234375 - 5400.60595703125
        {5400.0f, 0.0f, 5400.0f},
        {5400.606f, 0.0f, 0.0f},                         // at the wrap itself
        {100.0f, 500.0f, 12100.0f - 5400.60595703125f},  // one subtraction, even when more is left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.position) + " by " + std::to_string(c.delta));
        frame_delta = c.delta;
        render_at(Text{}, c.position);
        EXPECT_EQ(text_scroller_position(), c.after);
    }
}

// After a step so long that the position stays above the wrap, the lines
// still come from records 0–141.
TEST_F(TextScroller, APositionBeyondTheWrapStillShowsValidRecords) {
    init();
    const Text text = one_glyph_per_record();
    render_at(text, 6699.0f);  // 176 lines and 11 pixels: record 34 first
    expect_quad(0, 34, 316.0f, static_cast<float>(assets::glyph_advances[34]), 329.0f);
    expect_quad(12, 46, 316.0f, static_cast<float>(assets::glyph_advances[46]), 329.0f + 12 * 38.0f);
}

TEST_F(TextScroller, AFailedLockDrawsNothingButKeepsTheFrameInOrder) {
    init();
    Text text;
    text.line(0, {0, 60});
    // Locks are counted from when a plan is set: this is the first render's.
    recorder_->failures = [](const std::string& operation, int n) { return operation == "Lock" && n == 0; };
    frame_delta = 0.5f;
    render_at(text, 0.0f);

    EXPECT_TRUE(calls_starting("vertex_buffer3.Unlock").empty());
    EXPECT_TRUE(calls_starting("DrawIndexedPrimitive").empty());
    EXPECT_EQ(calls_starting("SetTexture("),
              (std::vector<std::string>{"SetTexture(0, texture1)", "SetTexture(0, texture2)"}));
    EXPECT_EQ(recorder_->stage_state(D3DTSS_ADDRESSU), D3DTADDRESS_WRAP);
    EXPECT_EQ(recorder_->stage_state(D3DTSS_ALPHAOP), D3DTOP_SELECTARG1);
    EXPECT_EQ(text_scroller_position(), 12.0f);

    render_at(text, 0.0f);  // the next lock works again
    EXPECT_EQ(calls_starting("DrawIndexedPrimitive").size(), 2u);
}

// The buffer holds 832 quads, 13 lines of 64; a record may claim 65 glyph
// bytes, so a text of full records would write past it. Glyphs beyond the
// capacity are dropped; they belong to the last lines, which are below the
// window anyway.
TEST_F(TextScroller, GlyphsBeyondTheBufferAreDroppedNotWrittenPastIt) {
    init();
    Text text;
    for (int k = 0; k < 7; ++k) text.line(k, std::vector<int>(65, k));        // 455 first-set glyphs
    for (int k = 7; k < 13; ++k) text.line(k, std::vector<int>(65, 59 + k));  // 390 second-set glyphs
    render_at(text, 0.0f);

    const std::vector<std::string> draws = {"DrawIndexedPrimitive(4, 0, 1820, 0, 910)",
                                            "DrawIndexedPrimitive(4, 1820, 1508, 2730, 754)"};  // 455 + 377
    EXPECT_EQ(calls_starting("DrawIndexedPrimitive"), draws);
    expect_quad(454, 6, 316.0f + 64 * 24.0f, 24.0f, 340.0f + 6 * 38.0f);    // the last first-set quad
    expect_quad(455, 71, 316.0f + 51 * 24.0f, 24.0f, 340.0f + 12 * 38.0f);  // the 377th second-set quad
}

// A count above 65 would read into the next record, a negative one is no
// line, and a byte that is neither a glyph code nor the gap draws nothing.
TEST_F(TextScroller, MalformedRecordsReadOnlyTheirOwnGlyphCodes) {
    init();
    Text text;
    text.raw_line(0, 0x7F, std::vector<int>(65, 1));  // 127 claimed
    text.line(1, {2, 2, 2});                          // would be read as part of record 0
    text.raw_line(2, 0x80, {3});                      // -128
    text.line(3, {90, 200, 4});
    render_at(text, 0.0f);

    EXPECT_EQ(calls_starting("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 276, 0, 138)"});  // 65 + 3 + 1
    expect_quad(65, 2, 316.0f, 22.0f, 378.0f);
    expect_quad(68, 4, 316.0f, 24.0f, 454.0f);
}

TEST_F(TextScroller, ReleaseFreesBothBuffersAndToleratesNeverHavingRun) {
    text_scroller_release();  // nothing created yet
    init();
    text_scroller_release();
    text_scroller_release();
}

}  // namespace
