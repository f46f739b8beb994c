// SPDX-License-Identifier: Zlib
// What the capture leaves on disk and what it says, whatever ends it: files
// that appear only whole, older files kept when a run fails, stop signals
// acted on in the last step too, and failures to write (standard output
// included) told as failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/audio_sink.h"
#include "encoders/wav_writer.h"
#include "cli/capture_options.h"
#include "capture_run.h"
#include "encoders/file_names.h"
#include "frame_files.h"
#include "encoders/output_file.h"
#include "cli/progress.h"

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

// Waits until the unfinished WAV of a capture holds more than music_bytes of
// music, at most five minutes; whether it did.
bool wait_for_music(const fs::path& wav, std::uintmax_t music_bytes) {
    return wait_until(
        [&] {
            std::error_code ignored;
            const fs::path partial = partial_file_of(wav);
            return !partial.empty() && fs::file_size(partial, ignored) > kWavHeader + music_bytes;
        },
        std::chrono::seconds(300));
}

// The pictures in a video's first video stream, as ffprobe counts them; -1
// when it cannot.
long video_frames(const fs::path& video) {
    const ShellRun probe = shell(
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
        "stream=nb_read_packets -of csv=p=0 '" +
        video.string() + "'");
    return probe.output.empty() ? -1 : std::atol(probe.output.c_str());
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
    ASSERT_TRUE(wait_for_music(wav, 3u * kRate * 4)) << capture.errors();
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
    ASSERT_TRUE(wait_for_music(wav, kRate * 4)) << capture.errors();
    capture.signal(SIGINT);
    ASSERT_EQ(capture.wait(120s), 130) << capture.errors();
    long rendered = 0;
    const std::string said = capture.errors();
    ASSERT_EQ(std::sscanf(said.c_str(), "veltrane-capture: interrupted by SIGINT after %ld frames", &rendered), 1)
        << said;
    EXPECT_NE(said.find("; the files hold every one of them"), std::string::npos) << said;
    EXPECT_EQ(video_frames(video), rendered);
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
        EXPECT_NE(
            said.find(std::string("interrupted by ") + (number == SIGTERM ? "SIGTERM" : "SIGINT") + " after 30 frames"),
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
            const ShellRun probe = shell(
                "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                "stream=nb_read_packets -of csv=p=0 " +
                video.string());
            EXPECT_EQ(probe.output, std::to_string(held) + "\n");
        }
        EXPECT_TRUE(partial_file_of(video).empty());
    }
}

// A stop signal before the first frame, with the video and the WAV already
// made under their temporary names: the capture ends as interrupted, and
// nothing of its own is left. The capture is held before its first frame by
// its standard error, a pipe that takes nothing more until the test reads
// it, and which it writes to once the files are open (to say it removed
// what an earlier capture left).
TEST_F(CaptureFiles, InterruptedBeforeTheFirstFrameLeavesNothing) {
    const fs::path said_to = folder_ / "stderr.fifo";
    ASSERT_EQ(mkfifo(said_to.c_str(), 0600), 0);
    const int reader = open(said_to.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::size_t filled = 0;
    {
        const int writer = open(said_to.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const std::string block(4096, '.');
        for (ssize_t written; (written = write(writer, block.data(), block.size())) > 0;)
            filled += static_cast<std::size_t>(written);
        close(writer);
    }
    // An unfinished file of a capture that no longer runs.
    const std::string leftover = (folder_ / ".show.4194304-0.partial.mkv").string();
    std::ofstream(leftover) << "left";
    const fs::path video = folder_ / "show.mkv", wav = folder_ / "music.wav";
    Program capture({VELTRANE_CAPTURE, "--quiet", "--fps", "10", "--seconds", "5", "--video", video.string(), "--wav",
                     wav.string()},
                    {.stdout_path = (folder_ / "stdout.txt").string(), .stderr_path = said_to.string()});
    ASSERT_TRUE(wait_until([&] { return !partial_file_of(video).empty() && !partial_file_of(wav).empty(); }, 120s));
    capture.signal(SIGTERM);

    // Everything it says, until it closes its end.
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (char buffer[4096]; std::chrono::steady_clock::now() < deadline;) {
        const ssize_t got = read(reader, buffer, sizeof buffer);
        if (got == 0) break;
        if (got > 0)
            said.append(buffer, static_cast<std::size_t>(got));
        else
            std::this_thread::sleep_for(20ms);
    }
    close(reader);
    EXPECT_EQ(capture.wait(60s), 128 + SIGTERM);
    ASSERT_GE(said.size(), filled);
    said.erase(0, filled);
    EXPECT_EQ(said, "veltrane-capture: removed 1 file that captures no longer running left unfinished: " + leftover +
                        "\nveltrane-capture: interrupted by SIGTERM before the first frame; nothing was written\n");
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"stderr.fifo", "stdout.txt"}));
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
    // The frames and the music are written side by side: whichever write
    // finds the disk full first says so.
    EXPECT_TRUE(run.output.find(".png: No space left on device") != std::string::npos ||
                run.output.find("cannot write music.wav: No space left on device") != std::string::npos)
        << run.output;
    EXPECT_EQ(file_text(copy / "music.wav"), "old\n");
    EXPECT_EQ(names_in(copy), (std::vector<std::string>{"frames", "music.wav"}));
    const std::vector<std::string> frames = names_in(copy / "frames");
    EXPECT_FALSE(frames.empty());
    for (const std::string& name : frames) {
        EXPECT_TRUE(frame_of_file_name(name).has_value()) << name;
        EXPECT_EQ(read_frame(copy / "frames" / name).width, 1024) << name;
    }
}

// A video has the size asked for, and the colours its frames were converted
// with are the ones it is tagged with, those players take for its size
// (BT.601 below 720 lines, BT.709 from there up): decoded as its tags say,
// it is nearer the frames' own colours than decoded the other way (what is
// left is the colour kept at half size).
TEST_F(CaptureFiles, VideosHaveTheSizeAskedForInTheColoursTheirSizeImplies) {
    struct Case {
        std::string size;
        std::string stream;        // as ffprobe says it
        std::string other_matrix;  // the one it was not converted with
    };
    const Case cases[] = {
        {"640x480", "640|480|tv|smpte170m|smpte170m|smpte170m", "bt709"},
        {"1280x720", "1280|720|tv|bt709|bt709|bt709", "bt601"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path video = folder_ / (c.size + ".mkv"), frames = folder_ / c.size;
        const CaptureResult captured = run_capture("--fps 10 --seconds 4.1 --from 40 --crf 0 --size " + c.size +
                                                   " --video " + video.string() + " --png " + frames.string());
        ASSERT_EQ(captured.status, 0) << captured;
        const ShellRun probe = shell(
            "ffprobe -v error -select_streams v:0 -show_entries "
            "stream=width,height,color_range,color_space,color_transfer,color_primaries -of compact=p=0:nk=1 " +
            video.string());
        EXPECT_EQ(probe.output, c.stream + "\n");
        const Frame drawn = read_frame(frames / "frame_000040.png");
        const auto mean_difference = [&](const std::string& filter) {
            const fs::path decoded = folder_ / "decoded.png";
            EXPECT_EQ(
                shell("ffmpeg -v error -y -i " + video.string() + " -frames:v 1 " + filter + " " + decoded.string())
                    .status,
                0);
            const Frame shown = read_frame(decoded);
            EXPECT_EQ(shown.rgb.size(), drawn.rgb.size());
            if (shown.rgb.size() != drawn.rgb.size()) return 255.0;
            double difference = 0.0;
            for (std::size_t i = 0; i < drawn.rgb.size(); ++i) difference += std::abs(drawn.rgb[i] - shown.rgb[i]);
            return difference / static_cast<double>(drawn.rgb.size());
        };
        const double as_tagged = mean_difference(""),
                     other_way = mean_difference("-vf scale=in_color_matrix=" + c.other_matrix);
        EXPECT_LT(as_tagged, 0.75 * other_way) << "as tagged " << as_tagged << ", the other way " << other_way;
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

// Everything under a folder: each name with what it is, a file's bytes or a
// link's target, so that a test sees whether anything changed.
std::vector<std::string> contents_of(const fs::path& folder) {
    std::vector<std::string> contents;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        const fs::path name = fs::relative(entry.path(), folder);
        const fs::file_status status = fs::symlink_status(entry.path(), ignored);
        std::string what = name.string() + " " + std::to_string(static_cast<int>(status.type()));
        if (fs::is_regular_file(status)) what += " " + file_text(entry.path());
        if (fs::is_symlink(status)) what += " -> " + fs::read_symlink(entry.path(), ignored).string();
        contents.push_back(what);
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

struct RefusedCase {
    std::string setup;      // shell commands run first in the case's folder
    std::string arguments;  // names relative to that folder
    int status;
    std::string says;
};

// Runs each case in a folder of its own, as the user given (empty: ours),
// and checks that the capture refused it before the first frame, with its
// reason, changing nothing.
void expect_refused_before_the_first_frame(const fs::path& folder, const std::vector<RefusedCase>& cases,
                                           const std::string& user = "") {
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const fs::path case_folder = folder / std::to_string(&c - cases.data());
        fs::create_directories(case_folder);
        fs::permissions(case_folder, fs::perms::all);
        const ShellRun setup = shell("cd " + case_folder.string() + " && " + (c.setup.empty() ? ":" : c.setup));
        ASSERT_EQ(setup.status, 0) << setup.output;
        const std::vector<std::string> before = contents_of(case_folder);
        const std::string as_user = user.empty() ? "" : "setpriv --reuid=" + user + " --regid=nogroup --clear-groups ";
        const ShellRun run = shell("cd " + case_folder.string() + " && " + as_user + VELTRANE_CAPTURE +
                                   " --quiet --fps 10 --seconds 0.3 " + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find("veltrane-capture: " + c.says), std::string::npos) << run.output;
        // Nor is a frame or a file counted that was never written.
        EXPECT_EQ(run.output.find(" frames, "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("already held"), std::string::npos) << run.output;
        EXPECT_EQ(contents_of(case_folder), before);
    }
}

// What the capture may not replace, and what the final move would refuse,
// is found before the first frame: only a regular file is ever replaced
// (with -y), no two outputs share a name however it is spelt, and a PNG
// folder is one that frames can go into.
TEST_F(CaptureFiles, WhatMayNotBeReplacedIsRefusedBeforeTheFirstFrame) {
    fs::permissions(folder_, fs::perms::all);
    expect_refused_before_the_first_frame(
        folder_,
        {
            {"echo mine > mine.wav && ln -s mine.wav link.wav", "-y --wav link.wav", 1,
             "cannot write link.wav: it is a symbolic link, and only a file is ever replaced"},
            {"ln -s mine.wav link.wav", "-y --wav link.wav", 1, "cannot write link.wav: it is a symbolic link"},
            {"mkfifo pipe.wav", "-y --wav pipe.wav", 1, "cannot write pipe.wav: it is a named pipe"},
            {"mkfifo pipe.wav", "--wav pipe.wav", 1, "cannot write pipe.wav: it is a named pipe"},
            {"mkdir music.wav", "-y --wav music.wav", 1, "cannot write music.wav: it is a folder"},
            {"", "--wav dup.mkv --video dup.mkv", 2,
             "--wav dup.mkv and --video dup.mkv name the same file: each output needs a name of its own"},
            {"", "--wav x.wav --png x.wav", 2, "--png x.wav and --wav x.wav name the same file"},
            {"mkdir -p a/b && ln -s a/b c", "--wav c/../m.mkv --video a/m.mkv", 2,
             "--wav c/../m.mkv and --video a/m.mkv name the same file"},
            {"mkdir real && ln -s real frames", "--png frames --wav real/frame_000001.png", 2,
             "--png frames and --wav real/frame_000001.png name the same file: it is one of the frames"},
            {"mkdir -p frames/frame_000002.png", "--png frames", 1,
             "cannot write frames/frame_000002.png: it is a folder, and only a file is ever replaced"},
            {"ln -s nowhere frames", "--png frames", 1,
             "cannot make frames: it is a symbolic link to nowhere, which does not exist"},
            {"echo mine > out", "--png out", 1, "cannot write frames into out: it is a file, not a folder"},
        });
}

// The same for a device node, and for a file of another user's in a folder
// with the sticky bit (where only its owner may replace it): cases that need
// root to be set up, and another user to run the capture as.
TEST_F(CaptureFiles, DevicesAndOtherUsersFilesAreNeverReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: mknod, and setpriv to run the capture as nobody";
    if (shell("command -v setpriv && id nobody").status != 0) GTEST_SKIP() << "needs setpriv and the user nobody";
    fs::permissions(folder_, fs::perms::all);
    expect_refused_before_the_first_frame(
        folder_, {
                     {"mknod null c 1 3", "-y --wav null", 1,
                      "cannot write null: it is a character device, and only a file is ever replaced"},
                 });
    expect_refused_before_the_first_frame(
        folder_ / "as-nobody",
        {
            {"mkdir -m 1777 shared && echo theirs > shared/m.wav", "-y --wav shared/m.wav", 1,
             "cannot replace shared/m.wav: it is another user's, in a folder that lets only a file's owner replace "
             "it (its sticky bit)"},
            {"mkdir -m 1777 shared && mkdir -m 1777 shared/frames && echo theirs > shared/frames/frame_000001.png",
             "--png shared/frames", 1, "cannot replace shared/frames/frame_000001.png: it is another user's"},
        },
        "nobody");
}

// A name taken while the capture runs is never replaced unless -y asked for
// it, and then only a file is: the finished file is kept whole under another
// name, which is said, and the run fails.
TEST_F(CaptureFiles, ANameTakenDuringTheCaptureKeepsBothFiles) {
    // The WAV, interrupted: it holds every frame rendered.
    const fs::path wav = folder_ / "music.wav";
    CaptureProcess capture({"--quiet", "--fps", "10", "--seconds", "100000", "--wav", wav.string()}, folder_);
    ASSERT_TRUE(wait_for_music(wav, kRate * 4)) << capture.errors();
    std::ofstream(wav) << "theirs";
    capture.signal(SIGINT);
    ASSERT_EQ(capture.wait(120s), 130) << capture.errors();
    const std::string said = capture.errors();
    EXPECT_NE(said.find("veltrane-capture: " + wav.string() +
                        " was made during the capture (a file) and is left as it is; this capture's file is kept as " +
                        (folder_ / "music-1.wav").string() + "\n"),
              std::string::npos)
        << said;
    const std::size_t at = said.find("interrupted by SIGINT after ");
    ASSERT_NE(at, std::string::npos) << said;
    const long rendered = std::atol(said.c_str() + at + 28);
    EXPECT_TRUE(file_text(wav) == "theirs") << "the file made during the capture was replaced";
    EXPECT_EQ(wav_data_bytes(file_text(folder_ / "music-1.wav")), first_sample_of_frame(rendered, kRate, 10) * 4);

    // The video with -y, whose name became a folder while the capture ran.
    const fs::path case_folder = folder_ / "video";
    fs::create_directory(case_folder);
    const fs::path video = case_folder / "show.mkv", video_wav = case_folder / "music.wav";
    CaptureProcess video_capture(
        {"--quiet", "-y", "--fps", "10", "--seconds", "100000", "--video", video.string(), "--wav", video_wav.string()},
        case_folder);
    ASSERT_TRUE(wait_for_music(video_wav, kRate * 4)) << video_capture.errors();
    fs::create_directory(video);
    video_capture.signal(SIGINT);
    ASSERT_EQ(video_capture.wait(120s), 130) << video_capture.errors();
    EXPECT_NE(video_capture.errors().find(
                  "veltrane-capture: " + video.string() +
                  " was made during the capture (a folder) and is left as it is; this capture's file is kept as " +
                  (case_folder / "show-1.mkv").string() + "\n"),
              std::string::npos)
        << video_capture.errors();
    EXPECT_TRUE(fs::is_directory(video));
    EXPECT_GT(video_frames(case_folder / "show-1.mkv"), 0);
}

// Names as long as the folder takes, in bytes, are taken: the temporary names
// beside them are shortened to fit.
TEST_F(CaptureFiles, NamesOfTheLongestLengthAreTaken) {
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";
    const fs::path wav = folder_ / (accented + "x.wav"), video = folder_ / (std::string(251, 'v') + ".mkv"),
                   frames = folder_ / std::string(255, 'f');
    ASSERT_EQ(wav.filename().string().size(), 255u);
    CaptureProcess capture({"--quiet", "--fps", "10", "--seconds", "1", "--wav", wav.string(), "--video",
                            video.string(), "--png", frames.string()},
                           folder_);
    ASSERT_EQ(capture.wait(300s), 0) << capture.errors();
    EXPECT_EQ(wav_data_bytes(file_text(wav)), kRate * 4u);
    EXPECT_EQ(video_frames(video), 10);
    EXPECT_EQ(names_in(frames).size(), 10u);
}

// Temporary files of captures that no longer run are removed when a capture
// writes to the names they were for, and said; nothing else is.
TEST_F(CaptureFiles, LeftoversOfCapturesThatNoLongerRunAreRemoved) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    const fs::path frames = folder_ / "frames";
    fs::create_directories(frames);
    const std::vector<fs::path> removed = {folder_ / (".music." + dead + "-0.partial.wav"),
                                           frames / (".frame_000041." + dead + "-1.partial.png")};
    const std::vector<fs::path> kept = {
        folder_ / (".music." + alive + "-0.partial.wav"), folder_ / (".other." + dead + "-0.partial.wav"),
        folder_ / (".music." + dead + "-1.partial.wav"), frames / (".picture." + dead + "-0.partial.png")};
    for (const fs::path& path : removed) std::ofstream(path) << "left";
    for (const fs::path& path : kept) std::ofstream(path) << "left";
    // Still locked by its writer, which runs where this process cannot see it.
    const int writer = open(kept[2].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);

    const CaptureResult run =
        run_capture("--fps 10 --seconds 0.2 --wav " + (folder_ / "music.wav").string() + " --png " + frames.string());
    close(writer);
    ASSERT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err, "veltrane-capture: removed 2 files that captures no longer running left unfinished: " +
                           removed[0].string() + ", " + removed[1].string() + "\n");
    for (const fs::path& path : removed) EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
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

// The names beside a target fit the folder whatever the target's length,
// cut between characters, and a temporary name says whose it is and what it
// stands for.
TEST(CaptureFileNames, NamesBesideATargetFitTheFolder) {
    ScratchFolder scratch;
    const std::size_t longest = longest_name_in(scratch.path());
    if (longest != 255) GTEST_SKIP() << "the cases are for names of up to 255 bytes, and here they are " << longest;
    std::string accented;
    for (int i = 0; i < 126; ++i) accented += "\xc3\xa9";
    const struct {
        std::string target, temporary;
    } cases[] = {
        {"music.wav", ".music.4194304-12.partial.wav"},
        {".hidden", "..hidden.4194304-12.partial"},
        {"frame_000042.png", ".frame_000042.4194304-12.partial.png"},
        {std::string(251, 'a') + ".mp4", "." + std::string(231, 'a') + ".4194304-12.partial.mp4"},
        {accented + ".m", "." + accented.substr(0, 2 * 116) + ".4194304-12.partial.m"},
        {"a." + std::string(253, 'x'), "..4194304-12.partial." + std::string(234, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path target = scratch.path() / c.target;
        const fs::path temporary = temporary_name(target, 4194304, 12);
        EXPECT_EQ(temporary.filename().string(), c.temporary);
        EXPECT_LE(temporary.filename().string().size(), longest);
        const auto parts = temporary_name_parts(temporary.filename().string());
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->process, 4194304);
        EXPECT_EQ(parts->attempt, 12);
        const std::string kept = fitting_name(target, "", "-1").filename().string();
        EXPECT_LE(kept.size(), longest);
        EXPECT_TRUE(kept.find("-1") != std::string::npos) << kept;
    }
    for (const char* name :
         {".music.12-x.partial.wav", "music.12-0.partial.wav", ".music.-0.partial.wav", ".12-0.partial"})
        EXPECT_FALSE(temporary_name_parts(name).has_value()) << name;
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
