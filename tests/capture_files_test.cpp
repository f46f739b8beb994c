// What the capture leaves on disk and what it says, whatever ends it: files
// that appear only whole, older files kept when a run fails, stop signals
// acted on in the last step too, and failures to write (standard output
// included) told as failures.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_sink.h"
#include "capture_options.h"
#include "capture_run.h"
#include "frame_files.h"
#include "progress.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr std::size_t kWavHeader = 44;

std::string file_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// What the header of a WAV of ours says its samples take.
std::uint32_t wav_data_bytes(const std::string& wav) { return wav.size() < kWavHeader ? 0 : u32_at(wav, 40); }

// A command through the shell: its status and all it said.
struct ShellRun {
    int status;
    std::string output;
};

ShellRun shell(const std::string& command) {
    const ProgramRun run = run_program({"sh", "-c", command}, 300s, {.stderr_into_stdout = true});
    return {run.status, run.out};
}

// The capture tool started in the background, its standard output and
// error in files of the folder given (or on a pipe nobody reads), so a test
// can signal it.
class CaptureProcess : public Program {
public:
    // environment: NAME=value settings over ours.
    CaptureProcess(std::vector<std::string> arguments, const fs::path& folder,
                   const std::vector<std::string>& environment = {}, bool output_to_closed_pipe = false)
        : Program(with_capture(std::move(arguments)), {.environment = environment,
                                                        .stdout_path = (folder / "stdout.txt").string(),
                                                        .stderr_path = (folder / "stderr.txt").string(),
                                                        .output_to_closed_pipe = output_to_closed_pipe}) {}
    std::string errors() const { return err(); }
    std::string output() const { return out(); }

private:
    static std::vector<std::string> with_capture(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VELTRANE_CAPTURE);
        return arguments;
    }
};

// Waits until the condition holds, at most limit; whether it did.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The temporary file the capture writes for a target: ".STEM.<pid>-<n>.partial.EXT" beside it.
fs::path partial_file_of(const fs::path& target) {
    const std::string prefix = "." + target.stem().string() + ".";
    for (const std::string& name : names_in(target.parent_path()))
        if (name.starts_with(prefix) && name.ends_with(".partial" + target.extension().string()))
            return target.parent_path() / name;
    return {};
}

class CaptureFiles : public testing::Test {
protected:
    ScratchFolder scratch_;
    const fs::path& folder_ = scratch_.path();
};

// With its standard output and error on a pipe that nobody reads, the
// capture still makes every file whole, and fails only because its last
// line could not be written.
TEST_F(CaptureFiles, ClosedOutputNeverKillsTheCapture) {
    const fs::path wav = folder_ / "music.wav", frames = folder_ / "frames";
    CaptureProcess capture({"--fps", "10", "--seconds", "2", "--png", frames.string(), "--wav", wav.string()}, folder_,
                           {}, true);
    EXPECT_EQ(capture.wait(300s), 1);
    const std::string music = file_text(wav);
    EXPECT_EQ(music.size(), kWavHeader + 2u * kRate * 4);
    EXPECT_EQ(wav_data_bytes(music), 2u * kRate * 4);
    EXPECT_EQ(names_in(frames).size(), 20u);
}

// A capture ended by SIGKILL leaves its WAV under the temporary name, with a
// header at most a second of music behind what the file holds.
TEST_F(CaptureFiles, WavHeaderKeepsUpWhileItGrows) {
    const fs::path wav = folder_ / "music.wav";
    CaptureProcess capture({"--quiet", "--fps", "10", "--seconds", "100000", "--wav", wav.string()}, folder_);
    constexpr std::uintmax_t kThreeSeconds = 3u * kRate * 4;
    ASSERT_TRUE(wait_until(
        [&] {
            const fs::path partial = partial_file_of(wav);
            std::error_code ignored;
            return !partial.empty() && fs::file_size(partial, ignored) > kWavHeader + kThreeSeconds;
        },
        300s))
        << capture.errors();
    capture.signal(SIGKILL);
    EXPECT_EQ(capture.wait(60s), 128 + SIGKILL);
    EXPECT_FALSE(fs::exists(wav));
    const std::string music = file_text(partial_file_of(wav));
    const std::size_t held = music.size() - kWavHeader;
    EXPECT_EQ(u32_at(music, 4), 36 + wav_data_bytes(music));
    EXPECT_LE(wav_data_bytes(music), held);
    // A second, and the frame that took it past the second.
    EXPECT_GE(wav_data_bytes(music) + kRate * 4 + kRate * 4 / 10, held);
}

// A stop signal during the frames: the video is finished with every frame
// rendered, and the WAV holds their music.
TEST_F(CaptureFiles, InterruptedVideoHoldsEveryFrameRendered) {
    const fs::path video = folder_ / "show.mp4", wav = folder_ / "music.wav";
    CaptureProcess capture(
        {"--quiet", "--fps", "10", "--seconds", "100000", "--video", video.string(), "--wav", wav.string()}, folder_);
    ASSERT_TRUE(wait_until(
        [&] {
            std::error_code ignored;
            const fs::path partial = partial_file_of(wav);
            return !partial.empty() && fs::file_size(partial, ignored) > kWavHeader + kRate * 4;
        },
        300s))
        << capture.errors();
    capture.signal(SIGINT);
    ASSERT_EQ(capture.wait(120s), 130) << capture.errors();
    long rendered = 0;
    const std::string said = capture.errors();
    ASSERT_EQ(std::sscanf(said.c_str(), "veltrane-capture: interrupted by SIGINT after %ld frames", &rendered), 1)
        << said;
    EXPECT_NE(said.find("; the files hold every one of them"), std::string::npos) << said;
    const ShellRun probe = shell(
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
        "stream=nb_read_packets -of csv=p=0 " +
        video.string());
    EXPECT_EQ(probe.output, std::to_string(rendered) + "\n");
    EXPECT_EQ(wav_data_bytes(file_text(wav)), first_sample_of_frame(rendered, kRate, 10) * 4);
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"music.wav", "show.mp4", "stderr.txt", "stdout.txt"}));
}

// A stop signal after the last frame, while the encoder is still at work
// (at its slowest settings, it is far behind): the encoding ends at once,
// the capture says so and ends with 128 + the signal, and a video is kept
// only whole, holding the frames it says.
TEST_F(CaptureFiles, StopSignalsInTheLastStepEndItInBoundedTime) {
    for (int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        const fs::path case_folder = folder_ / std::to_string(number);
        fs::create_directories(case_folder);
        const fs::path video = case_folder / "show.mkv", wav = case_folder / "music.wav";
        CaptureProcess capture({"--quiet", "--fps", "10", "--seconds", "3", "--preset", "veryslow", "--video",
                                video.string(), "--wav", wav.string()},
                               case_folder);
        // The WAV gets its name just before the video is finished.
        ASSERT_TRUE(wait_until([&] { return fs::exists(wav); }, 300s)) << capture.errors();
        const auto signalled = std::chrono::steady_clock::now();
        capture.signal(number);
        EXPECT_EQ(capture.wait(60s), 128 + number);
        // Promptly: a frame or two of the slowest encoder, not the rest.
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 30s);
        const std::string said = capture.errors();
        EXPECT_NE(said.find(std::string("interrupted by ") + (number == SIGTERM ? "SIGTERM" : "SIGINT") +
                            " after 30 frames"),
                  std::string::npos)
            << said;
        long held = 0;
        const std::size_t at = said.find(video.string() + " holds ");
        if (at == std::string::npos) {
            // It may have finished just before the signal came.
            EXPECT_NE(said.find("; the files hold every one of them"), std::string::npos) << said;
            held = 30;
        } else {
            ASSERT_EQ(std::sscanf(said.c_str() + at + video.string().size(), " holds %ld of the 30 frames", &held), 1)
                << said;
        }
        if (held == 0) {
            EXPECT_FALSE(fs::exists(video));
        } else {
            const ShellRun probe = shell("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                         "stream=nb_read_packets -of csv=p=0 " +
                                         video.string());
            EXPECT_EQ(probe.output, std::to_string(held) + "\n");
        }
        EXPECT_TRUE(partial_file_of(video).empty());
    }
}

// What the environment says does not choose for the capture: it renders
// offscreen whatever SDL is told, and needs no temporary folder and no
// program on the PATH.
TEST_F(CaptureFiles, EnvironmentDoesNotChooseForTheCapture) {
    const std::string video = (folder_ / "show.mkv").string();
    const struct {
        std::string environment, arguments;
    } cases[] = {
        {"TMPDIR=/nonexistent PATH=/nonexistent", "--fps 10 --seconds 0.5 --video " + video},
        {"SDL_VIDEODRIVER=dummy", "--no-output --fps 10 --seconds 0.2"},
        {"SDL_VIDEODRIVER=x11 DISPLAY=:4242", "--no-output --fps 10 --seconds 0.2"},
    };
    for (const auto& c : cases) {
        const ShellRun run = shell(c.environment + " " + VELTRANE_CAPTURE + " --quiet " + c.arguments);
        EXPECT_EQ(run.status, 0) << c.environment << "\n" << run.output;
    }
    EXPECT_TRUE(fs::exists(video));
}

// A failure to write standard output is the run's failure, for both programs.
TEST(ProgramOutput, WriteFailuresAreFailures) {
    const std::string capture = VELTRANE_CAPTURE, show = VELTRANE_SHOW;
    const struct {
        std::string command;
        int status;
        std::string says;
    } cases[] = {
        {capture + " --quiet --no-output --fps 10 --seconds 0.1 > /dev/full", 1,
         "veltrane-capture: cannot write to standard output: No space left on device"},
        {capture + " --help > /dev/full", 1, "cannot write to standard output"},
        {capture + " --version >&-", 1, "veltrane-capture: cannot write to standard output: it is closed"},
        {show + " --help > /dev/full", 1, "veltrane: cannot write to standard output: No space left on device"},
        {show + " --version > /dev/full", 1, "veltrane: cannot write to standard output"},
        {show + " --help", 0, "usage: veltrane"},
    };
    for (const auto& c : cases) {
        const ShellRun run = shell(c.command);
        EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.command << "\n" << run.output;
    }
}

// Runs the commands with a small disk of their own mounted at disk (a
// tmpfs, in a mount namespace of their own), then copies what is on it to
// copy_to. False when no such disk can be made here.
bool on_small_disk(const fs::path& disk, const std::string& size, const std::string& commands, const fs::path& copy_to,
                   ShellRun& run) {
    fs::create_directories(disk);
    fs::create_directories(copy_to);
    const fs::path script = disk.parent_path() / "on_small_disk.sh";
    std::ofstream(script) << "mount -t tmpfs -o size=" << size << " tmpfs " << disk.string() << " || exit 99\n"
                          << "cd " << disk.string() << "\n"
                          << commands << "\n"
                          << "echo \"status $?\"\n"
                          << "cp -a . " << copy_to.string() << "/\n";
    for (const char* unshare : {"unshare --mount", "unshare --user --map-root-user --mount"}) {
        run = shell(std::string(unshare) + " sh " + script.string());
        if (run.status != 99 && run.output.find("status ") != std::string::npos) return true;
    }
    return false;
}

// A show that cannot start (here: no OpenGL 3.3) fails the run, and the
// files it was to replace stay as they were.
TEST_F(CaptureFiles, OlderFilesSurviveAFailedStart) {
    const fs::path wav = folder_ / "music.wav", video = folder_ / "show.mkv";
    std::ofstream(wav) << "old music";
    std::ofstream(video) << "old video";
    const ShellRun run = shell("MESA_GL_VERSION_OVERRIDE=2.1 " + std::string(VELTRANE_CAPTURE) +
                               " --quiet -y --fps 10 --seconds 1 --wav " + wav.string() + " --video " + video.string());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the show could not run to its end"), std::string::npos) << run.output;
    EXPECT_EQ(file_text(wav), "old music");
    EXPECT_EQ(file_text(video), "old video");
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"music.wav", "show.mkv"}));
}

// A full disk is found before the first frame; a disk that fills up during
// the run stops it with the write's own reason, every frame file on it
// whole, and an older WAV of the name as it was.
TEST_F(CaptureFiles, FullDiskIsToldAndLeavesNothingHalfWritten) {
    const std::string capture = std::string(VELTRANE_CAPTURE) + " --quiet ";
    const std::string fill = "dd if=/dev/zero of=fill bs=4k 2> /dev/null\n";
    const struct {
        std::string size, commands, says;
    } before_the_first_frame[] = {
        {"64k", fill + capture + "--png frames", "cannot write frames/frame_000000.png: No space left on device"},
        {"64k", fill + capture + "--wav music.wav", "cannot write music.wav: No space left on device"},
        {"64k", fill + capture + "--video show.mp4", "cannot write show.mp4: No space left on device"},
    };
    ShellRun run;
    for (const auto& c : before_the_first_frame) {
        const fs::path copy = folder_ / ("copy" + std::to_string(&c - before_the_first_frame));
        if (!on_small_disk(folder_ / "disk", c.size, c.commands, copy, run))
            GTEST_SKIP() << "no tmpfs can be mounted here: " << run.output;
        EXPECT_NE(run.output.find("status 1"), std::string::npos) << c.commands << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.commands << "\n" << run.output;
        EXPECT_EQ(run.output.find("frame 1 of"), std::string::npos) << run.output;
        for (const std::string& name : names_in(copy)) EXPECT_TRUE(name == "fill" || name == "frames") << name;
    }

    // The video's encoder fails as the PNGs do, with the write's reason.
    const fs::path video_copy = folder_ / "video-filled";
    ASSERT_TRUE(on_small_disk(folder_ / "disk", "1m",
                              "echo old > show.mp4\n" + capture + "-y --fps 10 --seconds 30 --video show.mp4",
                              video_copy, run));
    EXPECT_NE(run.output.find("status 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cannot write show.mp4: No space left on device"), std::string::npos) << run.output;
    EXPECT_EQ(names_in(video_copy), (std::vector<std::string>{"show.mp4"}));
    EXPECT_EQ(file_text(video_copy / "show.mp4"), "old\n");

    const fs::path copy = folder_ / "filled";
    ASSERT_TRUE(on_small_disk(
        folder_ / "disk", "1m",
        "echo old > music.wav\n" + capture + "-y --fps 10 --seconds 5 --png frames --wav music.wav", copy, run));
    EXPECT_NE(run.output.find("status 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(".png: No space left on device"), std::string::npos) << run.output;
    EXPECT_EQ(file_text(copy / "music.wav"), "old\n");
    EXPECT_EQ(names_in(copy), (std::vector<std::string>{"frames", "music.wav"}));
    const std::vector<std::string> frames = names_in(copy / "frames");
    EXPECT_FALSE(frames.empty());
    for (const std::string& name : frames) {
        EXPECT_TRUE(frame_of_file_name(name).has_value()) << name;
        EXPECT_EQ(read_frame(copy / "frames" / name).width, 1024) << name;
    }
}

// --from and --to cut every output: the PNGs, the WAV from frame F's first
// sample, and the video, made with the encoder settings given, its index
// first.
TEST_F(CaptureFiles, FrameRangeCutsEveryOutput) {
    const fs::path full = folder_ / "full.wav", wav = folder_ / "clip.wav", video = folder_ / "clip.mp4",
                   frames = folder_ / "frames";
    std::ofstream(video) << "old";
    const CaptureResult whole = run_capture("--fps 10 --seconds 2 --wav " + full.string());
    ASSERT_EQ(whole.status, 0) << whole;
    const CaptureResult clip =
        run_capture("--fps 10 --seconds 2 --from 5 --to 14 --crf 30 --preset ultrafast -y --wav " + wav.string() +
                    " --video " + video.string() + " --png " + frames.string());
    ASSERT_EQ(clip.status, 0) << clip;
    // Nothing after frame 14 is drawn.
    EXPECT_TRUE(clip.last_line().starts_with("veltrane-capture: 15 frames, 1.500 s of show")) << clip;

    const std::string music = file_text(full), cut = file_text(wav);
    const auto first = static_cast<std::size_t>(first_sample_of_frame(5, kRate, 10)) * 4,
               end = static_cast<std::size_t>(first_sample_of_frame(15, kRate, 10)) * 4;
    ASSERT_EQ(wav_data_bytes(cut), end - first);
    EXPECT_TRUE(cut.substr(kWavHeader) == music.substr(kWavHeader + first, end - first));

    const ShellRun probe = shell(
        "ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets -of "
        "compact=p=0:nk=1 " +
        video.string());
    EXPECT_EQ(probe.output, "video|10\naudio|" + probe.output.substr(probe.output.find("audio|") + 6)) << probe.output;
    const std::string bytes = file_text(video);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    EXPECT_NE(bytes.find("crf=30.0"), std::string::npos);
    EXPECT_EQ(names_in(frames).front(), "frame_000005.png");
    EXPECT_EQ(names_in(frames).back(), "frame_000014.png");
    EXPECT_EQ(names_in(frames).size(), 10u);
}

// The header written while the file grows counts only what reached it: here
// the file may grow no larger than a header and ten frames and a half.
TEST(WavFile, HeaderCountsOnlyWhatReachedTheFile) {
    ScratchFolder scratch;
    const fs::path path = scratch.path() / "music.wav";
    constexpr std::size_t kFrameSamples = 2 * 4410, kLimit = kWavHeader + 21 * kFrameSamples;  // bytes
    const pid_t child = fork();
    if (child == 0) {
        // A file size limit: writes past it fail as a full disk's do.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        WavWriter wav;
        std::string error;
        if (!wav.open(path.string(), kRate, error)) _exit(2);
        const std::vector<std::int16_t> frame(kFrameSamples, 1);
        int written = 0;
        while (wav.write(frame, error)) ++written;
        _exit(written == 10 && wav.finish(true, error) && error.find("File too large") != std::string::npos ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string bytes = file_text(path);
    ASSERT_EQ(bytes.size(), kLimit);
    // Whole stereo samples only.
    EXPECT_EQ(wav_data_bytes(bytes), (kLimit - kWavHeader) / 4 * 4);
    EXPECT_EQ(u32_at(bytes, 4), 36 + wav_data_bytes(bytes));
}

TEST(FrameFiles, NamesAndNumbersGoBothWays) {
    const struct {
        std::string name;
        std::optional<long> frame;
    } cases[] = {
        {"frame_000000.png", 0},        {"frame_000042.png", 42}, {"frame_999999.png", 999999},
        {"frame_1000000.png", 1000000}, {"frame_00042.png", {}},  {"frame_0000042.png", {}},
        {"frame_-00001.png", {}},       {"frame_000042.PNG", {}}, {".frame_000042.1-0.partial.png", {}},
        {"frame_000042.png.tmp", {}},   {"frame_ 00042.png", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame_of_file_name(c.name), c.frame) << c.name;
        if (c.frame) {
            EXPECT_EQ(frame_file_name(*c.frame), c.name);
        }
    }
}

// With a video, the time left is the encoder's when it is behind, and the
// line says where it is; "?" until there is a rate.
TEST(CaptureProgress, TimeLeftWaitsForTheEncoder) {
    EXPECT_EQ(Progress::describe(120, 1800, 60, {}, 2.0),
              "frame 120 of 1800 (2.0 s of show), 60.0 frames/s, 0:28 left");
    EXPECT_EQ(Progress::describe(0, 1800, 60, {}, 0.0), "frame 0 of 1800 (0.0 s of show), 0.0 frames/s, ? left");
    EXPECT_EQ(Progress::describe(120, 1800, 60, {60, 1800}, 2.0),
              "frame 120 of 1800 (2.0 s of show), 60.0 frames/s, video at frame 60, 0:58 left");
    EXPECT_EQ(Progress::describe(1800, 1800, 60, {1500, 1800}, 30.0),
              "frame 1800 of 1800 (30.0 s of show), 60.0 frames/s, video at frame 1500, 0:06 left");
    EXPECT_EQ(Progress::describe(1800, 1800, 60, {1800, 1800}, 30.0),
              "frame 1800 of 1800 (30.0 s of show), 60.0 frames/s, video at frame 1800, 0:00 left");
}

}  // namespace
