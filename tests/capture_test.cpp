#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"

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

struct Captured {
    int status;
    std::string last_line;
};

Captured run_capture(const std::string& arguments) {
    const std::string command = std::string(VELTRANE_CAPTURE) + " --quiet " + arguments;
    FILE* output = popen(command.c_str(), "r");
    std::string last_line, line;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, output)) {
        line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty()) last_line = line;
    }
    const int status = pclose(output);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, last_line};
}

std::vector<std::uint8_t> read_rgb(const fs::path& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

class CaptureRun : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veltrane-capture-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path directory_;
};

TEST_F(CaptureRun, TwoSecondsGiveOneHundredTwentyWhiteFrames) {
    const Captured captured = run_capture("--seconds 2 --png " + directory_.string());
    EXPECT_EQ(captured.status, 0);
    EXPECT_TRUE(captured.last_line.starts_with("veltrane-capture: 120 frames, 2.000 s of show, "))
        << captured.last_line;

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 120u);
    EXPECT_EQ(names.front(), "frame_000000.png");
    EXPECT_EQ(names.back(), "frame_000119.png");

    for (const char* name : {"frame_000000.png", "frame_000059.png", "frame_000119.png"}) {
        int width = 0, height = 0;
        const std::vector<std::uint8_t> rgb = read_rgb(directory_ / name, width, height);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](std::uint8_t v) { return v == 255; })) << name;
    }
}

TEST_F(CaptureRun, FrameRangeLimitsThePngs) {
    const Captured captured = run_capture("--fps 10 --seconds 1 --from 3 --to 5 --png " + directory_.string());
    EXPECT_EQ(captured.status, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame_000003.png", "frame_000004.png", "frame_000005.png"}));
}

TEST_F(CaptureRun, EscapeEndsTheShowAboutTenSecondsLater) {
    const Captured captured = run_capture("--escape-at 1");
    EXPECT_EQ(captured.status, 0);
    long frames = 0;
    double seconds = 0.0;
    ASSERT_EQ(std::sscanf(captured.last_line.c_str(), "veltrane-capture: %ld frames, %lf s", &frames, &seconds), 2)
        << captured.last_line;
    // 60 frames before Escape, then the ten-second fade and the frame that ends it.
    EXPECT_GE(frames, 60 + 600);
    EXPECT_LE(frames, 60 + 603);
}

}  // namespace
