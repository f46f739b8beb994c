// SPDX-License-Identifier: Zlib
#include "frame_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_run.h"

namespace {

// Channels are ints so that tables can use plain numbers, sums do not wrap, and a failed check
// prints numbers, not characters.
struct Rgb {
    int r, g, b;
};

// A 2×2 image, pixels in reading order.
Image image_of(const std::vector<Rgb>& pixels) {
    // The size is fixed, so callers must pass exactly four pixels. The bytes are packed, three to
    // a pixel, with no padding between rows.
    Image image{2, 2, {}};
    for (const Rgb& p : pixels) {
        // The cast keeps only the low eight bits, so channel values must lie between 0 and 255.
        image.rgb.push_back(static_cast<std::uint8_t>(p.r));
        image.rgb.push_back(static_cast<std::uint8_t>(p.g));
        image.rgb.push_back(static_cast<std::uint8_t>(p.b));
    }
    return image;
}

const Image kReference = image_of({{10, 20, 30}, {100, 100, 100}, {200, 150, 0}, {255, 255, 255}});

TEST(FrameCompare, MeansPerChannelAndShareOfVisiblyDifferentPixels) {
    // Means are absolute differences averaged over the four pixels: one red off by 8 gives 8 / 4 =
    // 2, and a difference downward counts like one upward. The share is a fraction, not a
    // percentage, and counts a pixel once when a channel is off by more than 8. Exactly 8 does not
    // count, while 9 in one pixel of four gives 0.25.
    struct Case {
        const char* name;
        std::vector<Rgb> other;
        double mean_r, mean_g, mean_b, share;
    };
    // clang-format off
    const Case cases[] = {
        {"identical",                    {{10, 20, 30}, {100, 100, 100}, {200, 150, 0},   {255, 255, 255}}, 0, 0,    0,     0},
        {"one red off by 8",             {{18, 20, 30}, {100, 100, 100}, {200, 150, 0},   {255, 255, 255}}, 2, 0,    0,     0},
        {"one green off by 9, downward", {{10, 20, 30}, {100, 91, 100},  {200, 150, 0},   {255, 255, 255}}, 0, 2.25, 0,     0.25},
        {"every channel its own",        {{11, 22, 30}, {101, 102, 100}, {201, 150, 255}, {254, 255, 255}}, 1, 1,    63.75, 0.25},
        {"every pixel off by 9",         {{19, 29, 39}, {91, 91, 91},    {191, 141, 9},   {246, 246, 246}}, 9, 9,    9,     1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameDifference difference = compare_images(kReference, image_of(c.other));
        EXPECT_DOUBLE_EQ(difference.mean[0], c.mean_r);
        EXPECT_DOUBLE_EQ(difference.mean[1], c.mean_g);
        EXPECT_DOUBLE_EQ(difference.mean[2], c.mean_b);
        EXPECT_DOUBLE_EQ(difference.visible_share, c.share);
    }
}

TEST(FrameCompare, DifferenceImageGreysTheReferenceAndMarksDifferencesBySize) {
    // Unchanged; off by 5 in blue; off by 9 in red; off by 200 in green.
    const Image other = image_of({{10, 20, 30}, {100, 100, 105}, {191, 150, 0}, {255, 55, 255}});
    const Image marked = difference_image(kReference, other);
    ASSERT_EQ(marked.rgb.size(), kReference.rgb.size());
    // Turns a pixel's place in reading order into its three packed bytes: pixel 2 starts at byte
    // 6.
    const auto at = [&](int i) { return Rgb{marked.rgb[i * 3], marked.rgb[i * 3 + 1], marked.rgb[i * 3 + 2]}; };

    const Rgb unchanged = at(0);
    EXPECT_TRUE(unchanged.r == unchanged.g && unchanged.g == unchanged.b) << "grey";
    EXPECT_LT(unchanged.r, 20) << "darker than the reference";

    // The reference pixel here is a neutral grey, so its own colour cannot account for any blue
    // tint. A difference of 5 is under the visible limit and must not look like a warning.
    const Rgb small = at(1);
    EXPECT_GT(small.b, small.r) << "a blue tint";
    EXPECT_LT(small.r, 100) << "still dark";

    const Rgb visible = at(2);
    const Rgb large = at(3);
    EXPECT_EQ(visible.r, 255);
    EXPECT_EQ(large.r, 255);
    EXPECT_LT(visible.b, 64) << "warm colours mark visible differences";
    EXPECT_LT(large.b, 64);
    // Both pixels have full red, so green alone carries the size of a visible difference: the
    // larger it is, the less green remains. Off by 9 must therefore stay well above off by 200.
    EXPECT_GT(visible.g, large.g + 100) << "a large difference is redder than one just visible";
}

TEST(FrameCompare, WorstFramesComeFirstAndIdenticalOnesAreLeftOut) {
    // A default-made difference is all zeros, which is what two identical frames give.
    FrameDifference identical;
    FrameDifference faint;
    faint.mean[2] = 0.5;
    FrameDifference some;
    some.mean[0] = 1.0;
    some.visible_share = 0.01;
    // Copies the visible share of 0.01, so only the means can decide between these two.
    FrameDifference more_mean = some;
    more_mean.mean[1] = 4.0;
    FrameDifference most;
    most.visible_share = 0.2;
    const std::vector<FrameDifference> frames = {identical, faint, some, most, more_mean};

    // The visible share decides first and the means break ties. Frame 3 leads with 0.2 although
    // its means are zero, then frame 4 beats frame 2 on its means, and frame 1 has only a faint
    // mean. Asking for more frames than differ returns just those that do.
    EXPECT_EQ(worst_frames(frames, 10), (std::vector<std::size_t>{3, 4, 2, 1}));
    EXPECT_EQ(worst_frames(frames, 2), (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(worst_frames({identical}, 3), std::vector<std::size_t>{});
}

TEST(FrameCompare, ThresholdsBrokenOnlyWhenExceeded) {
    FrameDifference difference;
    difference.mean[0] = 1.0;
    difference.mean[1] = 3.125;
    difference.visible_share = 0.02;
    struct Case {
        Thresholds thresholds;
        std::vector<std::string> broken;
    };
    // An unset threshold is never broken, and neither is one that is met exactly, as 3.125 against
    // 3.125. Each channel is held against the mean limit separately, in the order R, G, B, with
    // the share last. Shares are given as fractions but reported in percent, so 0.02 reads as 2 %.
    const Case cases[] = {
        {{}, {}},
        {{3.125, 0.02}, {}},
        {{2.0, std::nullopt}, {"mean G 3.125 is above 2"}},
        {{0.5, 0.01},
         {"mean R 1 is above 0.5", "mean G 3.125 is above 0.5", "share of pixels off by more than 8 2 % is above 1 %"}},
    };
    for (const Case& c : cases) EXPECT_EQ(broken_thresholds(difference, c.thresholds), c.broken);
}

TEST(FrameCompare, ImagesRoundTripThroughPngFiles) {
    ScratchFolder scratch;
    const std::string path = (scratch.path() / "image.png").string();
    std::string error;
    ASSERT_TRUE(write_image(path, kReference, error)) << error;
    Image read;
    ASSERT_TRUE(read_image(path, read, error)) << error;
    EXPECT_EQ(read.width, 2);
    EXPECT_EQ(read.height, 2);
    // PNG is lossless, so the bytes must come back unchanged.
    EXPECT_EQ(read.rgb, kReference.rgb);

    EXPECT_FALSE(read_image((scratch.path() / "missing.png").string(), read, error));
    EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
}

struct CompareRun {
    int status;
    std::string output;
};

// Runs the real comparison program with its error output joined to its normal output, so a test
// can search one string for results and messages alike.
CompareRun run_compare(const std::string& arguments) {
    std::vector<std::string> command = words(arguments);
    command.insert(command.begin(), VELTRANE_COMPARE);
    const ProgramRun run = run_program(command, std::chrono::seconds(120), {.stderr_into_stdout = true});
    return {run.status, run.out};
}

TEST(FrameCompare, ToolSaysWhichFrameBrokeWhichThreshold) {
    ScratchFolder reference, other, diffs;
    std::string error;
    Image off_by_9 = kReference;
    // Raises the first pixel's red from 10 to 19, just past the visible limit of 8: one pixel in
    // four, a share of 25 %.
    off_by_9.rgb[0] += 9;
    // Frame 3 is the same in both folders, while frame 7 differs only in the second one.
    for (const auto& [folder, second] : {std::pair{&reference, kReference}, std::pair{&other, off_by_9}}) {
        ASSERT_TRUE(write_image(folder->frame(3).string(), kReference, error)) << error;
        ASSERT_TRUE(write_image(folder->frame(7).string(), second, error)) << error;
    }
    const std::string folders = reference.path().string() + " " + other.path().string();

    // With no threshold given, a difference is reported but does not fail the run. At 10 frames a
    // second, frame 7 is shown at 0.70 s.
    const CompareRun passed = run_compare("--fps 10 " + folders + " still=3 moved=7");
    EXPECT_EQ(passed.status, 0) << passed.output;
    EXPECT_NE(passed.output.find("moved"), std::string::npos) << passed.output;
    EXPECT_NE(passed.output.find("0.70"), std::string::npos) << "the show time: " << passed.output;

    const CompareRun failed =
        run_compare("--max-share 10 --diff-dir " + diffs.path().string() + " " + folders + " still=3 moved=7");
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("FAIL: moved (frame 7): share of pixels off by more than 8 25 % is above 10 %"),
              std::string::npos)
        << failed.output;
    EXPECT_EQ(failed.output.find("FAIL: still"), std::string::npos) << failed.output;
    EXPECT_TRUE(std::filesystem::exists(diffs.path() / "diff_000007_moved.png"));
    EXPECT_FALSE(std::filesystem::exists(diffs.path() / "diff_000003_still.png")) << "identical frames get none";

    const CompareRun missing = run_compare(folders + " absent=5");
    // An unreadable frame ends with 2, distinct from the 1 of a broken threshold, so a caller can
    // tell the two apart.
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_NE(missing.output.find("frame_000005.png"), std::string::npos) << missing.output;
}

}  // namespace
