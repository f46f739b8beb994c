// SPDX-License-Identifier: Zlib
#include <cmath>

#include "base/clock.h"
#include "device_fixture.h"
#include "display/vertices.h"
#include "effects/shutters.h"

namespace {

// The square's side is 900·√2; each shutter is a sixteenth of it.
const double kFullWidth = 900.0 * std::sqrt(2.0) / 16.0;

// Starts each test with a freshly initialised effect on a recording device. The base SetUp comes
// first because it puts that device in place for shutters_init().
class Shutters : public OnRecordingDevice {
protected:
    void SetUp() override {
        OnRecordingDevice::SetUp();
        ASSERT_EQ(shutters_init(), 0);
    }

    // Renders one frame; the fraction of its full width each shutter was drawn at.
    std::vector<double> render(float delta) {
        // The effect takes its time step from this global, so it is set before the call. The
        // vertices of earlier frames are dropped, and an idle frame therefore gives an empty
        // result.
        frame_delta = delta;
        recorder_->drawn_up_vertices.clear();
        shutters_render();
        std::vector<double> widths;
        for (const auto& bytes : recorder_->drawn_up_vertices) {
            const auto* quad = reinterpret_cast<const ColorVertex*>(bytes.data());
            // Corners 0 and 1 span the side that narrows. The square is turned, so the length
            // needs both coordinates. A full shutter is about 79.55 wide, and one drawn 39.77 wide
            // gives 0.5.
            widths.push_back(std::hypot(quad[1].x - quad[0].x, quad[1].y - quad[0].y) / kFullWidth);
        }
        return widths;
    }
};

TEST_F(Shutters, ActiveFrameDrawsSixteenOpaqueBlackQuads) {
    render(0.0f);
    std::vector<std::string> expected = {
        "SetTexture(0, null)",    "SetVertexShader(0x00000044)", "SetRenderState(7, 0)", "SetRenderState(22, 1)",
        "SetRenderState(137, 0)", "SetRenderState(28, 0)",       "SetRenderState(27, 0)"};
    // The states are set once for the whole frame, then each shutter takes one draw call.
    expected.insert(expected.end(), 16, "DrawPrimitiveUP(5, 2, 20)");
    EXPECT_EQ(take_calls(), expected);
    for (const auto& bytes : recorder_->drawn_up_vertices) {
        // Stops the test before the loop below reads past the end of a shorter block.
        ASSERT_EQ(bytes.size(), 4 * sizeof(ColorVertex));
        for (int v = 0; v < 4; ++v) {
            const ColorVertex& vertex = reinterpret_cast<const ColorVertex*>(bytes.data())[v];
            EXPECT_EQ(vertex.diffuse, 0x00000000u);
            EXPECT_EQ(vertex.z, 0.5f);
            EXPECT_EQ(vertex.rhw, 1.0f);
        }
    }
}

TEST_F(Shutters, FirstFrameTilesTheTurningSquareFromItsCorners) {
    render(0.0f);
    // At angle 0 the square stands on a corner: P0 right of the centre, P1 below it.
    const auto& first = recorder_->drawn_up_vertices.front();
    const auto* quad = reinterpret_cast<const ColorVertex*>(first.data());
    // Half the diagonal of a square with side 900·√2 is 900, so the corner lies at 512 + 900 =
    // 1412. The upper one lies at 384 − 900 = −516.
    EXPECT_NEAR(quad[0].x, 1412.0f, 1e-3);
    EXPECT_NEAR(quad[0].y, 384.0f, 1e-3);
    EXPECT_NEAR(quad[2].x, 512.0f, 1e-3);  // P3, above the centre
    EXPECT_NEAR(quad[2].y, -516.0f, 1e-3);
    // Shutter i starts where shutter i − 1 ends.
    for (int i = 1; i < 16; ++i) {
        const auto* previous = reinterpret_cast<const ColorVertex*>(recorder_->drawn_up_vertices[i - 1].data());
        const auto* current = reinterpret_cast<const ColorVertex*>(recorder_->drawn_up_vertices[i].data());
        // Corners 1 and 3 of one shutter are corners 0 and 2 of the next, so neither a gap nor an
        // overlap shows while all are at full width.
        EXPECT_NEAR(current[0].x, previous[1].x, 1e-3);
        EXPECT_NEAR(current[2].y, previous[3].y, 1e-3);
    }
}

TEST_F(Shutters, PairsNarrowOnTheirTimelineThenThePluginGoesIdle) {
    struct Moment {
        int frames_before;  // of 0.25 s each
        std::vector<double> widths;
    };
    // Fraction min(1, max(0, initial timer − elapsed)) for shutters 0..7 (8..15 mirror them).
    const Moment moments[] = {
        {0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {2, {1, 1, 1, 1, 1, 1, 0.84, 0.67}},
        {4, {1, 1, 1, 0.85, 0.68, 0.51, 0.34, 0.17}},
        {5, {1, 0.94, 0.77, 0.6, 0.43, 0.26, 0.09, 0}},
        {9, {0.11, 0, 0, 0, 0, 0, 0, 0}},
    };
    int frames = 0;
    for (const Moment& moment : moments) {
        // The count runs on from moment to moment, so only the missing frames are added: 0, 2, 2,
        // 1 and 4.
        while (frames < moment.frames_before) {
            render(0.25f);
            ++frames;
        }
        // A zero step reads the widths without moving time. Shutter 7 starts at 1.17 s, so after
        // 0.5 s it shows 0.67, and after 1.25 s it is held at 0.
        const std::vector<double> widths = render(0.0f);
        ASSERT_EQ(widths.size(), 16u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(widths[i], moment.widths[i], 1e-4) << "shutter " << i << " after " << frames << " frames";
            EXPECT_NEAR(widths[15 - i], moment.widths[i], 1e-4) << "shutter " << 15 - i;
        }
    }
    render(0.25f);  // 2.5 s: the outer pair reaches 0 in this frame
    // Drops the calls of the frames that still drew, so the last check sees the idle frame alone.
    take_calls();
    EXPECT_TRUE(render(0.25f).empty());
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(Shutters, LongFirstFrameOpensEverythingAtOnce) {
    // Widths are drawn before the step is taken off the timers, so even 3 s shows full shutters
    // first. The longest timer is 2.36 s, so the next frame has nothing left to draw.
    const std::vector<double> widths = render(3.0f);
    ASSERT_EQ(widths.size(), 16u);
    for (double width : widths) EXPECT_NEAR(width, 1.0, 1e-4);
    take_calls();
    EXPECT_TRUE(render(0.1f).empty());
    EXPECT_TRUE(take_calls().empty());
}

}  // namespace
