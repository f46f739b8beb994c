// How the capture runs ffmpeg on Windows, on a real (or Wine's) system, with
// child_process_test_child.exe as the child: the PATH search finds it as
// ffmpeg.exe, arguments reach it exactly as given, its input is a pipe we
// write or an empty one, what it says on its standard error comes back
// through a pipe, as does its exit status, a child that ends early makes
// writing fail rather than hang, and one that does not end is ended. Then
// the video encoder's whole conversation with it standing in for ffmpeg and
// ffprobe: the frames down one pipe, the music down a named one. Exit status
// 0 when every check holds.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "child_watch.h"
#include "output_file.h"
#include "video_encoder.h"

namespace {

namespace fs = std::filesystem;

int failures = 0;

// Prints what holds or fails, with the details of a failure.
void check(bool holds, const std::string& what, const std::string& details = "") {
    std::printf("%s: %s\n", holds ? "ok" : "FAILED", what.c_str());
    if (!holds && !details.empty()) std::printf("  %s\n", details.c_str());
    if (!holds) ++failures;
}

std::string to_utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

fs::path own_folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

struct ChildRun {
    bool ok = false;
    std::string error;
    std::string said;  // on its standard error
};

// Runs the child with these arguments; with input, writes it to the child's
// standard input.
ChildRun run_child(const std::string& child, const std::vector<std::string>& arguments, const std::string* input) {
    std::vector<std::string> command = {child};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildRun run;
    ChildProcess process;
    if (!process.start(command, {.input = input != nullptr, .errors = true}, run.error)) return run;
    // Read while it is written, so that neither side waits on the other.
    std::string said;
    std::thread reader([&] {
        char block[65536];
        while (const std::size_t got = process.read(ChildProcess::kErrors, block, sizeof block))
            said.append(block, got);
    });
    const bool written = !input || process.write(ChildProcess::kInput, input->data(), input->size(), run.error);
    process.close(ChildProcess::kInput);
    process.wait_for(std::chrono::seconds(30));
    reader.join();
    run.said = said;
    run.ok = written && !process.running() && process.failure().empty();
    if (written && !process.failure().empty()) run.error = "child failed (" + process.failure() + ")";
    return run;
}

// The NULs and the byte 1 of an argument report made visible.
std::string readable(std::string report) {
    for (char& c : report)
        if (c == '\0' || c == '\1') c = c ? '#' : '|';
    return report;
}

void check_path_search(const fs::path& work, const fs::path& bin) {
    // A folder named like the program comes first and is passed over.
    fs::create_directories(work / "decoy" / "ffmpeg.exe");
    const std::wstring path = L"C:\\nowhere;;" + (work / "decoy").wstring() + L";\"" + bin.wstring() + L"\"";
    SetEnvironmentVariableW(L"PATH", path.c_str());
    const std::string found = find_on_path("ffmpeg");
    check(found == to_utf8(bin / "ffmpeg.exe"), "ffmpeg.exe is found in a quoted folder of the PATH", found);
    check(find_on_path("child_process_test_missing").empty(), "a program in no folder of the PATH is not found");
}

void check_arguments(const std::string& child) {
    const std::vector<std::string> arguments = {
        "--report-arguments",
        "",
        "a b",
        "tab\there",
        "line\nbreak",
        R"(say "hi")",
        R"(")",
        R"(C:\dir\)",
        R"(C:\my dir\)",
        R"(a\\"b c)",
        R"(\\server\share)",
        "caf\xc3\xa9 \xe2\x9c\x93",
    };
    std::string expected = child + '\0';
    for (const std::string& argument : arguments) expected += argument + '\0';
    expected += '\1' + expected;
    const ChildRun run = run_child(child, arguments, nullptr);
    check(run.ok && run.said == expected,
          "the C runtime and CommandLineToArgvW read back every argument, and the program's path with quotes and UTF-8",
          "expected " + readable(expected) + "\n  got      " + readable(run.said) + "\n  " + run.error);
}

void check_input_and_status(const std::string& child) {
    std::string frames(3 << 20, '\0');
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<char>(i * 7 + i / 4096);
    ChildRun run = run_child(child, {"--echo-input"}, &frames);
    // Were our end of the pipe inherited, the child would wait for more forever.
    check(run.ok && run.said == frames, "3 MB written to the child arrive whole, and then their end", run.error);
    run = run_child(child, {"--echo-input"}, nullptr);
    check(run.ok && run.said.empty(), "without a pipe the child reads an empty input", run.error);

    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } failing[] = {
        {{"--exit", "3"}, "child failed (exit status 3)"},
        {{"--exit", "3221225477"}, "child failed (exception 0xC0000005)"},
        {{"--echo-input", "\xff"}, "cannot run " + child + ": its arguments are not UTF-8"},
    };
    for (const auto& c : failing) {
        run = run_child(child, c.arguments, nullptr);
        check(!run.ok && run.error == c.says, "fails saying \"" + c.says + "\"", run.error);
    }
    run = run_child("C:\\nowhere\\ffmpeg.exe", {}, nullptr);
    check(!run.ok && run.error.starts_with("cannot run C:\\nowhere\\ffmpeg.exe: ") && !run.error.ends_with(": "),
          "a missing program cannot run, and the system says why", run.error);

    ChildProcess early;
    std::string error;
    bool written = early.start({child, "--exit", "0"}, {.input = true}, error);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 64 && written; ++i)
        written = early.write(ChildProcess::kInput, block.data(), block.size(), error);
    check(!written && !error.empty(), "writing to a child that has ended fails: " + error);
    check(early.wait_for(std::chrono::seconds(30)) && early.failure().empty(), "and its status still comes back",
          early.failure());

    // A child that never reads its input nor ends, asked to stop (which it
    // does not hear), is ended by the watch.
    ChildProcess stuck;
    check(stuck.start({child, "--echo-input"}, {.input = true}, error), "a child that waits for input starts", error);
    ChildWatcher watcher(
        stuck, {.silence = std::chrono::milliseconds(200), .after_asking = std::chrono::milliseconds(200)}, "child");
    const bool ended = !watcher.wait(error);
    check(ended && error.starts_with("child stopped answering") && watcher.ended_it(),
          "a child that gives no sign of life is ended: " + error);
}

// Every name goes beyond ASCII: the video's folder and name.
void check_video_encoder(const std::string& ffmpeg, const fs::path& work, const fs::path& bin) {
    const fs::path videos = work / from_utf8("vid\xc3\xa9os");
    fs::create_directories(videos);
    const std::string video = to_utf8(videos / from_utf8("show caf\xc3\xa9.mkv")), odd = to_utf8(videos / "show.xyz");

    std::string error;
    check(!check_video_path("show \xe9.mkv", error) && error == "cannot write show \xe9.mkv: the name is not UTF-8",
          "a name that is not UTF-8 is refused", error);

    constexpr int kFrames = 10, kWidth = 16, kHeight = 8, kRate = 44100, kFps = 10;
    VideoSettings settings{.ffmpeg = ffmpeg,
                           .ffprobe = to_utf8(bin / "ffprobe.exe"),
                           .path = odd,
                           .fps = kFps,
                           .width = kWidth,
                           .height = kHeight,
                           .rate = kRate,
                           .preset = "veryfast",
                           .crf = 23};
    {
        VideoEncoder encoder({});
        check(!encoder.open(settings, error) &&
                  error == "ffmpeg cannot write a video named show.xyz: Unable to find a suitable output format for '" +
                               odd + "'",
              "what ffmpeg says of a .xyz is told of the user's file", error);
    }

    settings.path = video;
    VideoEncoder encoder({});
    error.clear();
    bool ok = check_video_path(video, error) && encoder.open(settings, error);
    const std::vector<std::uint8_t> rgb(kWidth * kHeight * 3, 0x40);
    const std::vector<std::int16_t> samples(2 * kRate / kFps, 1);
    for (int frame = 0; frame < kFrames && ok; ++frame) ok = encoder.add_frame(rgb, samples, error);
    ok = ok && encoder.finish(false, {}, error);
    check(ok && read_file(from_utf8(video)) == "frames 10", "the video is made, with its 10 frames", error);
    check(encoder.frames_encoded() == kFrames, "ffmpeg's count of the frames comes back",
          std::to_string(encoder.frames_encoded()));
    const std::string log = read_file(bin / "log");
    check(contains(log, "-f rawvideo -pix_fmt rgb24 -video_size 16x8 -framerate 10 -i pipe:0") &&
              contains(log, "-f s16le -ar 44100 -ac 2 -i \\\\.\\pipe\\veltrane-") &&
              contains(log, "frames: " + std::to_string(kFrames * rgb.size())) &&
              contains(log, "music: " + std::to_string(kFrames * samples.size() * 2)) &&
              contains(log, "-c:v libx264 -preset veryfast -crf 23"),
          "ffmpeg is given the frames on its input and the music on a named pipe", log);
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(videos)) left += entry.path() != from_utf8(video);
    check(left == 0, "nothing else is left beside the video");
}

// A file written under a temporary name takes the place of an older one.
void check_replacing(const fs::path& work) {
    const fs::path target = work / from_utf8("frame \xc3\xa9.png");
    std::ofstream(target) << "old";
    PendingFile file;
    std::string error;
    const bool replaced =
        file.create(to_utf8(target), true, error) && file.write("new", 3, error) && file.commit(error);
    check(replaced && read_file(target) == "new", "a finished file replaces an older one of its name", error);
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("veltrane child test " + std::to_string(GetCurrentProcessId()));
    fs::remove_all(work);
    fs::create_directories(work);
    // The child as ffmpeg.exe and ffprobe.exe, in a folder whose name needs
    // quotes and UTF-8.
    const fs::path bin = work / from_utf8("bin caf\xc3\xa9 \xe2\x9c\x93");
    fs::create_directories(bin);
    fs::copy_file(own_folder() / "child_process_test_child.exe", bin / "ffmpeg.exe");
    fs::copy_file(own_folder() / "child_process_test_child.exe", bin / "ffprobe.exe");

    check_path_search(work, bin);
    const std::string child = to_utf8(bin / "ffmpeg.exe");
    check_arguments(child);
    check_input_and_status(child);
    check_video_encoder(child, work, bin);
    check_replacing(work);

    std::error_code ignored;
    fs::remove_all(work, ignored);
    return failures == 0 ? 0 : 1;
}
