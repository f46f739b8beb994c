// How the capture runs ffmpeg on Windows, on a real (or Wine's) system, with
// child_process_test_child.exe as the child: the PATH search finds it as
// ffmpeg.exe, arguments reach it exactly as given, its input is a pipe we
// write or an empty one, its standard error goes to a file, its exit status
// comes back, and a child that ends early makes writing fail rather than
// hang. Then the video encoder's whole conversation with it standing in for
// ffmpeg. Exit status 0 when every check holds.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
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
ChildRun run_child(const std::string& child, const std::vector<std::string>& arguments, const std::string* input,
                   const fs::path& folder) {
    std::vector<std::string> command = {child};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fs::path said = folder / "said.txt";
    ChildRun run;
    ChildProcess process;
    run.ok = process.start(command, input != nullptr, to_utf8(said), run.error) &&
             (!input || process.write(input->data(), input->size(), run.error)) && process.wait("child", run.error);
    run.said = read_file(said);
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

void check_arguments(const std::string& child, const fs::path& work) {
    const std::vector<std::string> arguments = {
        "--report-arguments", "", "a b", "tab\there", "line\nbreak", R"(say "hi")", R"(")", R"(C:\dir\)",
        R"(C:\my dir\)", R"(a\\"b c)", R"(\\server\share)", "caf\xc3\xa9 \xe2\x9c\x93",
    };
    std::string expected = child + '\0';
    for (const std::string& argument : arguments) expected += argument + '\0';
    expected += '\1' + expected;
    const ChildRun run = run_child(child, arguments, nullptr, work);
    check(run.ok && run.said == expected,
          "the C runtime and CommandLineToArgvW read back every argument, and the program's path with quotes and UTF-8",
          "expected " + readable(expected) + "\n  got      " + readable(run.said) + "\n  " + run.error);
}

void check_input_and_status(const std::string& child, const fs::path& work) {
    std::string frames(3 << 20, '\0');
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<char>(i * 7 + i / 4096);
    ChildRun run = run_child(child, {"--echo-input"}, &frames, work);
    // Were our end of the pipe inherited, the child would wait for more forever.
    check(run.ok && run.said == frames, "3 MB written to the child arrive whole, and then their end", run.error);
    run = run_child(child, {"--echo-input"}, nullptr, work);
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
        run = run_child(child, c.arguments, nullptr, work);
        check(!run.ok && run.error == c.says, "fails saying \"" + c.says + "\"", run.error);
    }
    run = run_child("C:\\nowhere\\ffmpeg.exe", {}, nullptr, work);
    check(!run.ok && run.error.starts_with("cannot run C:\\nowhere\\ffmpeg.exe: ") && !run.error.ends_with(": "),
          "a missing program cannot run, and the system says why", run.error);

    ChildProcess early;
    std::string error;
    bool written = early.start({child, "--exit", "0"}, true, "", error);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 64 && written; ++i) written = early.write(block.data(), block.size(), error);
    check(!written && !error.empty(), "writing to a child that has ended fails: " + error);
    error.clear();
    check(early.wait("child", error), "and its status still comes back", error);
}

// Every name goes beyond ASCII: the video's folder and name, and the
// temporary folder that the work folders are made in.
void check_video_encoder(const std::string& ffmpeg, const fs::path& work, const fs::path& bin) {
    const fs::path temporary = work / from_utf8("temp \xc3\xa9"), videos = work / from_utf8("vid\xc3\xa9os");
    fs::create_directories(temporary);
    fs::create_directories(videos);
    SetEnvironmentVariableW(L"TMP", temporary.wstring().c_str());
    const std::string video = to_utf8(videos / from_utf8("show caf\xc3\xa9.mkv")), odd = to_utf8(videos / "show.xyz");

    std::string error;
    check(check_video_path(video, error) && check_video_format(ffmpeg, video, 44100, error), "ffmpeg can write a .mkv", error);
    check(!check_video_path("show \xe9.mkv", error) && error == "cannot write show \xe9.mkv: the name is not UTF-8",
          "a name that is not UTF-8 is refused", error);
    check(!check_video_format(ffmpeg, odd, 44100, error) &&
              error == "ffmpeg cannot write a video named show.xyz: Unable to find a suitable output format for '" +
                           odd + "'",
          "what ffmpeg says of a .xyz is told of the user's file", error);

    constexpr int kFrames = 10, kWidth = 16, kHeight = 8, kRate = 44100, kFps = 10;
    VideoEncoder encoder;
    error.clear();
    bool ok = encoder.start(ffmpeg, video, kFps, kWidth, kHeight, kRate, error);
    const std::vector<std::uint8_t> rgb(kWidth * kHeight * 3, 0x40);
    const std::vector<std::int16_t> samples(2 * kRate / kFps, 1);
    for (int frame = 0; frame < kFrames && ok; ++frame) ok = encoder.add_frame(rgb, samples, error);
    ok = ok && encoder.finish(error);
    check(ok && read_file(from_utf8(video)) == "made", "the video is made", error);
    const std::string log = read_file(bin / "log");
    check(contains(log, "-f rawvideo -pix_fmt rgb24 -video_size 16x8 -framerate 10 -i pipe:0") &&
              contains(log, "frames: " + std::to_string(kFrames * rgb.size())) &&
              contains(log, "-f s16le -ar 44100 -ac 2") &&
              contains(log, "music: " + std::to_string(kFrames * samples.size() * 2)) &&
              contains(log, "-c:v copy " + video),
          "ffmpeg is given the frames, then the music", log);
    check(fs::is_empty(temporary), "the work folders are gone");
}

}  // namespace

int main() {
    std::string error;
    const std::string work_name = make_work_folder(error), other_name = make_work_folder(error);
    check(!work_name.empty() && !other_name.empty() && work_name != other_name,
          "each work folder is a fresh one: " + work_name + ", " + other_name + " " + error);
    if (work_name.empty()) return 1;
    fs::remove(from_utf8(other_name));
    const fs::path work = from_utf8(work_name);
    // The child as ffmpeg.exe, in a folder whose name needs quotes and UTF-8.
    const fs::path bin = work / from_utf8("bin caf\xc3\xa9 \xe2\x9c\x93");
    fs::create_directories(bin);
    fs::copy_file(own_folder() / "child_process_test_child.exe", bin / "ffmpeg.exe");

    check_path_search(work, bin);
    const std::string child = to_utf8(bin / "ffmpeg.exe");
    check_arguments(child, work);
    check_input_and_status(child, work);
    check_video_encoder(child, work, bin);

    std::error_code ignored;
    fs::remove_all(work, ignored);
    return failures == 0 ? 0 : 1;
}
