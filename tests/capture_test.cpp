#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture.h"
#include "capture_run.h"

namespace {

namespace fs = std::filesystem;

TEST(CaptureOptions, FramesAtATimeRoundUpToTheNextFrame) {
    EXPECT_EQ(first_frame_at(0.0, 60), 0);
    EXPECT_EQ(first_frame_at(2.0, 60), 120);
    EXPECT_EQ(first_frame_at(1.0 / 60.0, 60), 1);
    EXPECT_EQ(first_frame_at(0.01, 60), 1);
    EXPECT_EQ(first_frame_at(0.1, 30), 3);
}

TEST(CaptureOptions, ParsesWhatItKnowsAndRefusesTheRest) {
    CaptureOptions options;
    std::string error;
    ASSERT_TRUE(parse_capture_options({"--fps", "25", "--seconds", "3.5", "--escape-at", "1", "--png", "out",
                                       "--from", "10", "--to", "20", "--quiet"},
                                      options, error));
    EXPECT_EQ(options.fps, 25);
    EXPECT_EQ(options.seconds, 3.5);
    EXPECT_EQ(options.escape_at, 1.0);
    EXPECT_EQ(options.png_directory, "out");
    EXPECT_EQ(options.first_png, 10);
    EXPECT_EQ(options.last_png, 20);
    EXPECT_TRUE(options.quiet);

    const std::vector<std::vector<std::string>> refused = {
        {"--fps", "0"}, {"--fps", "sixty"}, {"--seconds", "-1"}, {"--seconds", "nan"},
        {"--from", "-3"}, {"--png"},      {"--wide"},           {"stray"},
    };
    for (const auto& arguments : refused) {
        CaptureOptions ignored;
        error.clear();
        EXPECT_FALSE(parse_capture_options(arguments, ignored, error)) << arguments[0];
        EXPECT_FALSE(error.empty());
    }
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class CaptureRun : public testing::Test {
protected:
    ScratchFolder scratch_;
    const fs::path& directory_ = scratch_.path();
};

// Sixty frames a second unless told otherwise.
TEST_F(CaptureRun, HalfASecondGivesThirtyFrames) {
    const CaptureResult captured = run_capture("--seconds 0.5 --png " + directory_.string());
    EXPECT_EQ(captured.status, 0);
    EXPECT_TRUE(captured.last_line.starts_with("veltrane-capture: 30 frames, 0.500 s of show, ")) << captured.last_line;

    const std::vector<std::string> names = names_in(directory_);
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "frame_000000.png");
    EXPECT_EQ(names.back(), "frame_000029.png");
    const Frame last = read_frame(directory_ / names.back());
    EXPECT_EQ(last.width, 1024);
    EXPECT_EQ(last.height, 768);
}

TEST_F(CaptureRun, FrameRangeLimitsThePngs) {
    const CaptureResult captured = run_capture("--fps 10 --seconds 1 --from 3 --to 5 --png " + directory_.string());
    EXPECT_EQ(captured.status, 0);
    EXPECT_EQ(names_in(directory_), (std::vector<std::string>{"frame_000003.png", "frame_000004.png", "frame_000005.png"}));
}

TEST_F(CaptureRun, EscapeEndsTheShowAboutTenSecondsLater) {
    const CaptureResult captured = run_capture("--fps 10 --escape-at 1");
    EXPECT_EQ(captured.status, 0);
    long frames = 0;
    double seconds = 0.0;
    ASSERT_EQ(std::sscanf(captured.last_line.c_str(), "veltrane-capture: %ld frames, %lf s", &frames, &seconds), 2)
        << captured.last_line;
    // 10 frames before Escape, then the ten-second fade and the frame that ends it.
    EXPECT_GE(frames, 10 + 100);
    EXPECT_LE(frames, 10 + 103);
}

std::string file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The capture tool's own entry, in this process: PNGs and the music into the folder.
int capture_in_process(const fs::path& folder) {
    std::vector<std::string> arguments = {"veltrane-capture", "--quiet", "--fps", "4", "--escape-at", "1",
                                          "--png", folder.string(), "--wav", (folder / "music.wav").string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    return capture_main(static_cast<int>(argv.size()), argv.data());
}

// The whole show twice in one process, through the closing sequence: every
// unit starts over, so the second run draws and plays what the first did.
TEST(ShowInOneProcess, RunsTwiceWithTheSameFramesAndMusic) {
    ScratchFolder first, second;
    ASSERT_EQ(capture_in_process(first.path()), 0);
    ASSERT_EQ(capture_in_process(second.path()), 0);

    const std::vector<std::string> names = names_in(first.path());
    // Four frames before Escape, the forty of the fade and the one that ends
    // it, and the music.
    ASSERT_EQ(names.size(), 4u + 41u + 1u);
    EXPECT_EQ(names.back(), "music.wav");
    ASSERT_EQ(names_in(second.path()), names);
    for (const std::string& name : names)
        EXPECT_TRUE(file_bytes(first.path() / name) == file_bytes(second.path() / name)) << name;
}

}  // namespace
