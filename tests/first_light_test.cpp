// SPDX-License-Identifier: Zlib
// The opening seconds through the capture path on Mesa's software OpenGL.
#include <gtest/gtest.h>

#include <cmath>

#include "capture_run.h"

namespace {

constexpr double kCentreX = 230.0, kCentreY = 438.0;
constexpr double kRaySpacing = M_PI / 6, kRayWidth = M_PI / 12;
const Frame::Pixel kBlack{0, 0, 0}, kWhite{255, 255, 255}, kYellow{255, 255, 0};
constexpr int kRaysOnlyLeft = 768, kRaysOnlyTop = 722;

class FirstLight : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchFolder;
        const CaptureResult captured = run_capture("--seconds 3.4 --png " + scratch_->path().string());
        ASSERT_EQ(captured.status, 0) << captured;
    }
    static void TearDownTestSuite() { delete scratch_; }

    static Frame frame(long index) { return read_frame(scratch_->frame(index)); }

    static ScratchFolder* scratch_;
};

ScratchFolder* FirstLight::scratch_ = nullptr;

TEST_F(FirstLight, ShuttersHideTheFirstFrameAndAreGoneAfter236Seconds) {
    const Frame first = frame(0);
    ASSERT_EQ(first.rgb.size(), 1024u * 768u * 3u);
    EXPECT_TRUE(std::all_of(first.rgb.begin(), first.rgb.end(), [](std::uint8_t v) { return v == 0; }));

    // Frame 142 is the first drawn after 2.36 s of frame deltas. The lower
    // right corner is left to the rays and the shutters by every other effect
    // (the particles darken, and the picture and the text have dark parts).
    for (long index : {142L, 200L}) {
        const Frame open = frame(index);
        for (int y = kRaysOnlyTop; y < open.height; ++y)
            for (int x = kRaysOnlyLeft; x < open.width; ++x)
                ASSERT_NE(open.at(x, y), kBlack) << index << " at " << x << "," << y;
    }
}

// Frame k of the capture draws the wheel turned by k/60 radians: a pixel is
// opaque yellow inside a ray and the white of the clear outside one.
TEST_F(FirstLight, RaysAreExactlyYellowOnWhiteAndTurnClockwise) {
    // Between 3.0 and 3.15 s an edge sweeps through the corner.
    for (long index : {180L, 183L, 186L, 189L}) {
        const Frame drawn = frame(index);
        const double rotation = index / 60.0;
        int yellow = 0, white = 0;
        for (int y = kRaysOnlyTop; y < 768; y += 2) {
            for (int x = kRaysOnlyLeft; x < 1024; x += 2) {
                const double angle = std::atan2(y - kCentreY, x - kCentreX);
                const double into_ray = std::fmod(angle - rotation + 8 * M_PI, kRaySpacing);
                const double margin = 1.5 / std::hypot(x - kCentreX, y - kCentreY);
                if (std::abs(into_ray) < margin || std::abs(into_ray - kRayWidth) < margin ||
                    std::abs(into_ray - kRaySpacing) < margin)
                    continue;  // on an edge
                const bool in_ray = into_ray < kRayWidth;
                ASSERT_EQ(drawn.at(x, y), in_ray ? kYellow : kWhite) << "frame " << index << " at " << x << "," << y;
                ++(in_ray ? yellow : white);
            }
        }
        EXPECT_GT(yellow, 0) << index;
        EXPECT_GT(white, 0) << index;
    }
}

}  // namespace
