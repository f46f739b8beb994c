// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/capture.h"
#include "cli/capture_options.h"
#include "capture_run.h"
#include "encoders/video_encoder.h"

namespace {

namespace fs = std::filesystem;

// The order in which directory_iterator yields entries is unspecified, so the names are sorted;
// comparisons with literal lists, front() and back() rely on that. Subfolders count as entries
// too, but what they hold does not.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so compare the folders' names first where two files are held against each other, or two
// absent files would count as equal.
std::string file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(CaptureOptions, FramesAtATimeRoundUpToTheNextFrame) {
    EXPECT_EQ(first_frame_at(0.0, 60), 0);
    EXPECT_EQ(first_frame_at(2.0, 60), 120);
    EXPECT_EQ(first_frame_at(1.0 / 60.0, 60), 1);
    EXPECT_EQ(first_frame_at(0.01, 60), 1);
    EXPECT_EQ(first_frame_at(0.1, 30), 3);
}

TEST(CaptureOptions, ParsesWhatItKnows) {
    CaptureOptions options;
    std::string error;
    ASSERT_TRUE(parse_capture_options({"--fps", "25", "--seconds", "3.5", "--escape-at", "1", "--png", "out", "--from",
                                       "10", "--to", "20", "--quiet", "-y", "--preset", "slow", "--crf", "18"},
                                      options, error));
    EXPECT_EQ(options.fps, 25);
    EXPECT_EQ(options.seconds, 3.5);
    EXPECT_EQ(options.escape_at, 1.0);
    EXPECT_EQ(options.png_directory, "out");
    EXPECT_EQ(options.first_frame, 10);
    EXPECT_EQ(options.last_frame, 20);
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.overwrite);
    EXPECT_EQ(options.preset, "slow");
    EXPECT_EQ(options.crf, 18);
    EXPECT_FALSE(options.no_output);
}

TEST(CaptureOptions, PlannedFramesEndAtSecondsOrAfterTheClosingSequence) {
    // Parses into fresh options, so nothing carries over from one row to the next. The check
    // cannot be an ASSERT_TRUE, since that macro returns without a value and this lambda returns a
    // number.
    const auto planned = [](std::vector<std::string> arguments) {
        CaptureOptions options;
        std::string error;
        EXPECT_TRUE(parse_capture_options(arguments, options, error)) << error;
        return planned_frames(options);
    };
    EXPECT_EQ(planned({}), 30 * 60);
    EXPECT_EQ(planned({"--fps", "10", "--seconds", "2"}), 20);
    // Escape at 1 s replaces the 30 s default as the end: 60 frames before it, then 601 for the
    // closing sequence, 661 together.
    EXPECT_EQ(planned({"--escape-at", "1"}), 60 + 601);
    // Where both are given the earlier end counts: 3 s is 180 frames, short of the 661 that the
    // closing sequence would need.
    EXPECT_EQ(planned({"--escape-at", "1", "--seconds", "3"}), 180);
    // The fade timer runs 10 s: at 4 and 16 frames a second each frame takes
    // an exact step, and the frame that takes it below zero is the last.
    EXPECT_EQ(planned({"--fps", "4", "--escape-at", "1"}), 4 + 41);
    // At 16 frames a second 160 steps of 1/16 s use up the 10 s and bring the timer to zero
    // exactly; it takes the 161st to go below.
    EXPECT_EQ(planned({"--fps", "16", "--escape-at", "1"}), 16 + 161);
    // Frames after the last one written are not drawn.
    EXPECT_EQ(planned({"--to", "9", "--png", "out"}), 10);
    // The smaller limit wins here too: frame 9 would allow ten frames, but 0.1 s at 60 frames a
    // second ends after six.
    EXPECT_EQ(planned({"--to", "9", "--seconds", "0.1", "--png", "out"}), 6);
}

struct ToolRun {
    int status;
    std::string output;  // stdout and stderr together
};

// Runs the program at VELTRANE_CAPTURE, with that path put in front of the split arguments.
// Sending stderr into stdout lets the callers look for an error and for the summary in the same
// string, whichever stream carried it.
ToolRun run_tool(const std::string& arguments) {
    std::vector<std::string> command = words(arguments);
    command.insert(command.begin(), VELTRANE_CAPTURE);
    const ProgramRun run = run_program(command, std::chrono::seconds(300), {.stderr_into_stdout = true});
    return {run.status, run.out};
}

// Each row runs the tool; those that must fail do so before the first frame,
// leave nothing behind, and only a run that succeeded prints the summary.
TEST(CaptureCommandLine, AnswersEachArgumentAsPeopleExpect) {
    ScratchFolder scratch;
    const std::string folder = scratch.path().string();
    fs::create_directories(scratch.path() / "taken.mp4");
    // Three known bytes take the place of earlier output, so that a run refused without -y can be
    // shown to have left the file alone.
    std::ofstream(scratch.path() / "old.wav") << "old";
    std::ofstream(scratch.path() / "old.mkv") << "old";
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    // The rows share one folder and run in order, so what a row writes is there for those after
    // it: both PNG rows write frame_000000.png, the second over the first and without -y. Status 2
    // answers arguments refused as given, including a file that would be replaced; status 1
    // answers an output path or name that cannot be written. The row with --from 60 sits on the
    // limit: one second has frames 0 to 59.
    const std::vector<Case> cases = {
        {"--help", 0, "--escape-at S"},
        {"--help", 0, std::string("(default ") + kDefaultPreset + ")"},
        {"-h", 0, "1 to 1000"},
        {"--version", 0, "veltrane-capture 1."},
        {"--version", 0, "\nLicence: GPL-2.0-or-later, as it links x264 (Veltrane's own code: Zlib)\n"},
        {"--bogus", 2, "unknown option --bogus"},
        {"--fps 25 --bogus 3", 2, "unknown option --bogus"},
        {"stray", 2, "unexpected argument stray"},
        {"--fps", 2, "--fps needs a value: a whole number from 1 to 1000"},
        {"--fps 0", 2, "from 1 to 1000, not \"0\""},
        {"--fps 1001", 2, "from 1 to 1000"},
        {"--fps sixty", 2, "from 1 to 1000"},
        {"--seconds 1000000", 2, "up to (not including) 1000000"},
        {"--seconds -1", 2, "seconds from 0"},
        {"--escape-at nan", 2, "seconds from 0"},
        {"--from -3", 2, "a frame number, 0 or more"},
        {"--png ''", 2, "--png takes a folder"},
        {"--crf 52", 2, "--crf takes a whole number from 0 to 51"},
        {"--preset quick", 2, "--preset takes one of ultrafast, superfast"},
        {"--help", 0, "--size WxH       the frames' width and height, each from 2 to 4096"},
        {"--size 1024", 2, "--size takes a width and a height, WxH, each from 2 to 4096, not \"1024\""},
        {"--size 1x768", 2, "each from 2 to 4096, not \"1x768\""},
        {"--size 4097x3072", 2, "each from 2 to 4096, not \"4097x3072\""},
        {"--size 1920X1080", 2, "not \"1920X1080\""},
        {"--size 1920x1080x2", 2, "not \"1920x1080x2\""},
        {"--size -640x480", 2, "not \"-640x480\""},
        {"--size 640x", 2, "not \"640x\""},
        {"--size", 2, "--size needs a value: a width and a height"},
        {"--size 1001x750 --video " + folder + "/show.mp4", 2,
         "--size 1001x750: a video's width and height must be even"},
        {"--fps 10 --seconds 1", 2, "nothing to write: give --png DIR, --wav FILE or --video FILE (or --no-output"},
        {"--no-output --png " + folder, 2, "--no-output writes nothing"},
        {"--crf 20 --png " + folder, 2, "--preset and --crf set the video's encoder, and there is no --video"},
        {"--preset fast --video " + folder + "/show.webm", 2, "which " + folder + "/show.webm would not use"},
        {"--png " + folder + " --from 10 --to 5", 2, "--from 10 is after --to 5"},
        {"--png " + folder + " --seconds 1 --from 60", 2, "--from 60 is past the end"},
        {"--png " + folder + " --escape-at 1 --from 700", 2, "past the end"},
        {"--png " + folder + " --fps 10 --escape-at 0 --from 101", 2, "its last frame is 100"},
        {"--video " + folder + "/show.mp4 --seconds 0", 2, "the capture ends before its first frame"},
        {"--wav " + folder + "/old.wav", 2, folder + "/old.wav exists already (-y or --overwrite replaces it)"},
        {"--video " + folder + "/old.mkv --fps 10 --seconds 1", 2, "old.mkv exists already"},
        {"--video " + folder + "/missing/show.mp4", 1, "there is no folder " + folder + "/missing"},
        {"--video " + folder + "/show", 1, "has none"},
        {"--video " + folder + "/taken.mp4", 1, "cannot write " + folder + "/taken.mp4: it is a folder"},
        {"--wav " + folder + "/", 1, "it is a folder"},
        {"--video /proc/show.mp4", 1, "cannot write /proc/show.mp4: "},
        {"--wav /proc/music.wav", 1, "cannot write /proc/music.wav: "},
        {"--png /proc/frames", 1, "cannot make /proc/frames: "},
        {"--png " + folder + "/old.wav/frames", 1, "cannot make " + folder + "/old.wav/frames: "},
        {"--video " + folder + "/show.xyz", 1, "cannot write a video named show.xyz: no video format made here"},
        {"--quiet --fps 10 --seconds 0.1 --no-output", 0, "veltrane-capture: 1 frame, 0.100 s of show"},
        {"--quiet --fps 10 --seconds 0.1 --png " + folder + " --from 0 --to 0", 0, "1 frame,"},
        {"--quiet --fps 10 --seconds 0.1 --no-output --size 2x2", 0, "1 frame,"},
        {"--quiet --fps 10 --seconds 0.1 --no-output --size 4096x4096", 0, "1 frame,"},
        {"--quiet --fps 10 --seconds 0.1 --size 3x4095 --png " + folder + " --from 0 --to 0", 0, "1 frame,"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
        if (c.status != 0) {
            EXPECT_EQ(run.output.find(" frames, "), std::string::npos) << c.arguments;
            EXPECT_EQ(run.output.find("frame 1 of"), std::string::npos) << c.arguments;
        }
    }
    // Checked once after the last row: besides the three entries set up above there may be just
    // the one PNG. A show.mp4 or show.webm here would mean that a refused run had left an output
    // behind.
    EXPECT_EQ(names_in(scratch.path()),
              (std::vector<std::string>{"frame_000000.png", "old.mkv", "old.wav", "taken.mp4"}));
    EXPECT_EQ(file_bytes(scratch.path() / "old.wav"), "old");
}

class CaptureRun : public testing::Test {
protected:
    ScratchFolder scratch_;
    // Refers to the path kept by scratch_, so it has to stay declared after it: members are
    // initialised in the order of their declaration.
    const fs::path& directory_ = scratch_.path();
};

// Sixty frames a second unless told otherwise.
TEST_F(CaptureRun, HalfASecondGivesThirtyFrames) {
    const CaptureResult captured = run_capture("--seconds 0.5 --png " + directory_.string());
    ASSERT_EQ(captured.status, 0) << captured;
    EXPECT_TRUE(captured.last_line().starts_with("veltrane-capture: 30 frames, 0.500 s of show, ")) << captured;

    const std::vector<std::string> names = names_in(directory_);
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "frame_000000.png");
    EXPECT_EQ(names.back(), "frame_000029.png");
    const Frame last = read_frame(directory_ / names.back());
    EXPECT_EQ(last.width, 1024);
    EXPECT_EQ(last.height, 768);
}

TEST_F(CaptureRun, FrameRangeLimitsThePngs) {
    // One second at 10 frames a second has frames 0 to 9; --from and --to both include the frame
    // they name. The files keep the show's frame numbers and do not start again from zero.
    const CaptureResult captured = run_capture("--fps 10 --seconds 1 --from 3 --to 5 --png " + directory_.string());
    EXPECT_EQ(captured.status, 0) << captured;
    EXPECT_EQ(names_in(directory_),
              (std::vector<std::string>{"frame_000003.png", "frame_000004.png", "frame_000005.png"}));
}

// As many frames as the capture planned, which it has the shell count for its
// counter before the first frame, at every frame rate: the clock's
// remainders fall differently with each rate and moment of Escape. Most rows
// keep only the music, which draws no frame; the frames drawn count alike.
TEST_F(CaptureRun, EscapeEndsTheShowAboutTenSecondsLaterAtEveryFrameRate) {
    const struct {
        int fps;
        const char* escape_at;
        bool drawn;
    } cases[] = {
        {1, "1", false},     {2, "0.5", false},   {3, "1", false},     {7, "0.3", false},     {10, "1", true},
        {24, "2", false},    {25, "0.04", false}, {29, "1.7", false},  {30, "1", false},      {50, "0.25", false},
        {59, "3.3", false},  {60, "1", true},     {64, "1", false},    {90, "0.5", false},    {100, "0", false},
        {144, "1.2", false}, {240, "0.9", false}, {333, "2.5", false}, {500, "0.002", false}, {999, "1.001", false},
        {1000, "1", false},
    };
    const std::string wav = (directory_ / "music.wav").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " frames a second, Escape at " << c.escape_at);
        const std::string fps = std::to_string(c.fps);
        // The music file has the same path in the rows that write it, so -y is needed from the
        // second one on; without it the tool would refuse with status 2.
        const CaptureResult captured = run_capture("--fps " + fps + " --escape-at " + c.escape_at +
                                                   (c.drawn ? " --no-output" : " -y --wav " + wav));
        ASSERT_EQ(captured.status, 0) << captured;
        long frames = 0;
        double seconds = 0.0;
        ASSERT_EQ(std::sscanf(captured.last_line().c_str(), "veltrane-capture: %ld frames, %lf s", &frames, &seconds),
                  2)
            << captured;
        // The plan is worked out here from the same rate and moment of Escape. The output options
        // can be left out, as they do not change the count.
        CaptureOptions options;
        std::string error;
        ASSERT_TRUE(parse_capture_options({"--fps", fps, "--escape-at", c.escape_at}, options, error));
        EXPECT_EQ(frames, planned_frames(options));
        // The ten-second fade and the frame that takes its timer below zero,
        // give or take what the timer's float steps round away.
        const double fade_seconds = static_cast<double>(frames - escape_frame(options)) / c.fps;
        // At 60 frames a second with Escape at 1 s, 661 − 60 = 601 frames last 10.017 s, between
        // the bounds of 9.99 and 10.027 s.
        EXPECT_GT(fade_seconds, 10.0 - 0.01);
        EXPECT_LE(fade_seconds, 10.0 + 1.0 / c.fps + 0.01);
    }
}

// The capture tool's own entry, in this process: PNGs and the music into the folder.
int capture_in_process(const fs::path& folder) {
    std::vector<std::string> arguments = {"veltrane-capture",
                                          "--quiet",
                                          "--fps",
                                          "4",
                                          "--escape-at",
                                          "1",
                                          "--png",
                                          folder.string(),
                                          "--wav",
                                          (folder / "music.wav").string()};
    // argv points into the strings of arguments, so that vector must be complete before this loop
    // and outlive the call; adding to it later could move the strings and leave the pointers
    // dangling.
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
    // Equal names are asserted first: the loop below can then look for each name in both folders.
    ASSERT_EQ(names_in(second.path()), names);
    // EXPECT_TRUE around == prints just the file's name on failure, where EXPECT_EQ would print
    // the bytes of both files.
    for (const std::string& name : names)
        EXPECT_TRUE(file_bytes(first.path() / name) == file_bytes(second.path() / name)) << name;
}

// Frames already in the folder: those the run writes are replaced, the others
// kept, and the run says how many of each.
TEST_F(CaptureRun, SaysWhatBecameOfFramesFromAnotherRun) {
    // 0.5 s at 10 frames a second has frames 0 to 4, and --from 2 leaves 2, 3 and 4 to write. Of
    // the old files, 2 is therefore replaced, while 1 and 7 lie outside the range and are kept.
    for (long frame : {1L, 2L, 7L}) std::ofstream(scratch_.frame(frame)) << "old";
    const ToolRun run = run_tool("--quiet --fps 10 --seconds 0.5 --from 2 --png " + directory_.string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("already held 3 frames from another run: 1 replaced, 2 kept"), std::string::npos)
        << run.output;
    // Written whole and renamed: no other file is left in the folder.
    EXPECT_EQ(names_in(directory_),
              (std::vector<std::string>{"frame_000001.png", "frame_000002.png", "frame_000003.png", "frame_000004.png",
                                        "frame_000007.png"}));
    EXPECT_EQ(read_frame(scratch_.frame(2)).width, 1024);
    // "old" is no PNG, and read_frame gives such a file the width 0: frame 7 still has its old
    // content, while frame 2, at 1024, has been written anew.
    EXPECT_EQ(read_frame(scratch_.frame(7)).width, 0);
}

}  // namespace
