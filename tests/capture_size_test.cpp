// SPDX-License-Identifier: Zlib
// Captures at other sizes than the show's own 1024×768: the frame drawn at
// the size asked for, not scaled from the small one, and placed between
// black bars where the size is not 4:3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "capture_run.h"

namespace {

const Frame::Pixel kBlack{0, 0, 0}, kWhite{255, 255, 255}, kYellow{255, 255, 0};

class SharpCapture : public testing::Test {
protected:
    // Frame 41, 4.1 seconds in: the rays, the sprites, the picture and the
    // text are all on screen, and an edge of a ray passes through the corner
    // that only the rays are drawn in.
    static void SetUpTestSuite() {
        scratch_ = new ScratchFolder;
        for (const char* size : {"1024x768", "2048x1536", "1440x1080", "1920x1080"}) {
            const CaptureResult captured = run_capture("--fps 10 --seconds 4.2 --from 41 --size " + std::string(size) +
                                                       " --png " + (scratch_->path() / size).string());
            ASSERT_EQ(captured.status, 0) << size << ": " << captured;
        }
    }
    static void TearDownTestSuite() { delete scratch_; }

    static Frame frame(const char* size) { return read_frame(scratch_->path() / size / "frame_000041.png"); }

    static ScratchFolder* scratch_;
};

ScratchFolder* SharpCapture::scratch_ = nullptr;

int largest_difference(const Frame::Pixel& a, const Frame::Pixel& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Pixel (2x, 2y) of the frame drawn at twice the size shows what lies at
// (x, y) of the show's pixels, as pixel (x, y) of the frame at its own size
// does: the same picture, with no offset and no seam. Only linear filtering
// may differ by a step where the sub-pixel nudge, a fraction of a pixel of
// each frame, samples a texture a little apart.
TEST_F(SharpCapture, AtTwiceTheSizeEveryOtherPixelIsTheFrameAtItsOwnSize) {
    const Frame own = frame("1024x768"), twice = frame("2048x1536");
    ASSERT_EQ(own.width, 1024);
    ASSERT_EQ(twice.width, 2048);
    ASSERT_EQ(twice.height, 1536);
    long equal = 0, off = 0;
    for (int y = 0; y < own.height; ++y)
        for (int x = 0; x < own.width; ++x) {
            const int difference = largest_difference(own.at(x, y), twice.at(2 * x, 2 * y));
            equal += difference == 0;
            off += difference > 8;
        }
    const double pixels = own.width * own.height;
    EXPECT_GT(equal / pixels, 0.97) << equal << " equal";
    EXPECT_LT(off / pixels, 0.001) << off << " off by more than 8";
}

// The rays' edges at twice the size are steps of single pixels: in the
// corner left to the rays, every pixel is exactly yellow or exactly white, as
// no scaling of the small frame would leave it.
TEST_F(SharpCapture, RayEdgesAreSinglePixelStepsNotAScaledFrame) {
    const Frame twice = frame("2048x1536");
    long yellow = 0, white = 0, other = 0;
    for (int y = 1444; y < twice.height; ++y)
        for (int x = 1536; x < twice.width; ++x) {
            const Frame::Pixel pixel = twice.at(x, y);
            yellow += pixel == kYellow;
            white += pixel == kWhite;
            other += pixel != kYellow && pixel != kWhite;
        }
    EXPECT_GT(yellow, 1000);
    EXPECT_GT(white, 1000);
    EXPECT_EQ(other, 0);
}

// 1920×1080 holds the largest 4:3 frame, 1440×1080, in its middle, between
// black bars of 240 columns; that frame is the one a 1440×1080 capture draws.
TEST_F(SharpCapture, OtherShapesHoldTheLargestFrameBetweenBlackBars) {
    const Frame wide = frame("1920x1080"), frame_alone = frame("1440x1080");
    ASSERT_EQ(wide.width, 1920);
    ASSERT_EQ(wide.height, 1080);
    ASSERT_EQ(frame_alone.width, 1440);
    for (int y = 0; y < wide.height; ++y) {
        for (int x = 0; x < 240; ++x) {
            ASSERT_EQ(wide.at(x, y), kBlack) << x << "," << y;
            ASSERT_EQ(wide.at(1919 - x, y), kBlack) << 1919 - x << "," << y;
        }
        for (int x = 0; x < 1440; ++x) ASSERT_EQ(wide.at(240 + x, y), frame_alone.at(x, y)) << x << "," << y;
    }
}

}  // namespace
