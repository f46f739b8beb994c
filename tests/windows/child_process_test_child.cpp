// The child that child_process_test runs. Its first argument says what it does:
//   --report-arguments  writes its arguments to stderr twice, as its C runtime
//                       and as CommandLineToArgvW split them, each followed by
//                       a NUL, the two lists parted by a byte 1
//   --echo-input        copies its standard input to its standard error
//   --exit N            exits with status N at once
// Otherwise it stands in for ffmpeg: it notes its arguments and what it was
// given (the frames on its standard input, the music on the second input it
// is pointed at) in a file named "log" beside itself, says on its standard
// output how many frames it encoded, and writes "frames N" to the file named
// last, or says on stderr that it cannot write a ".xyz" file. Named
// ffprobe.exe, it says the N of the file named last.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string to_utf8(const wchar_t* wide) {
    const std::u8string text = fs::path(wide).u8string();
    return {text.begin(), text.end()};
}

fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

void write_out(HANDLE handle, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Reads standard input to its end, handing each block to take.
template <typename Take>
void read_input(Take take) {
    char block[65536];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), block, sizeof block, &got, nullptr) && got > 0)
        take(std::string(block, got));
}

fs::path own_folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

int stand_in_for_ffmpeg(const std::vector<std::string>& arguments) {
    std::ofstream log(own_folder() / "log", std::ios::app);
    std::string line = "run:";
    for (const std::string& argument : arguments) line += " " + argument;
    log << line << "\n";
    const std::string& last = arguments.back();
    if (last.ends_with(".xyz")) {
        write_out(GetStdHandle(STD_ERROR_HANDLE),
                  "[NULL @ 000001d5] Unable to find a suitable output format for '" + last + "'\r\n");
        return 1;
    }
    std::size_t frame_bytes = 0, frames = 0;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-video_size") {
            const std::size_t x = arguments[i + 1].find('x');
            frame_bytes = std::stoul(arguments[i + 1].substr(0, x)) * std::stoul(arguments[i + 1].substr(x + 1)) * 3;
        }
        if (arguments[i] != "-i") continue;
        const std::string& input = arguments[i + 1];
        if (input == "pipe:0") {
            std::size_t bytes = 0;
            read_input([&bytes](const std::string& block) { bytes += block.size(); });
            log << "frames: " << bytes << "\n";
            frames = frame_bytes ? bytes / frame_bytes : 0;
        } else if (input.starts_with("\\\\.\\pipe\\")) {
            // Opened as ffmpeg opens a file.
            std::ifstream music(from_utf8(input), std::ios::binary);
            std::size_t bytes = 0;
            char block[65536];
            while (music.read(block, sizeof block) || music.gcount() > 0)
                bytes += static_cast<std::size_t>(music.gcount());
            log << "music: " << bytes << "\n";
        }
    }
    write_out(GetStdHandle(STD_OUTPUT_HANDLE), "frame=" + std::to_string(frames) + "\nprogress=end\n");
    std::ofstream(from_utf8(last)) << "frames " << frames;
    return 0;
}

// ffprobe's count of the frames in the file named last.
int stand_in_for_ffprobe(const std::vector<std::string>& arguments) {
    std::ifstream file(from_utf8(arguments.back()));
    std::string word;
    long frames = 0;
    if (!(file >> word >> frames)) {
        write_out(GetStdHandle(STD_ERROR_HANDLE), "Invalid data found when processing input\r\n");
        return 1;
    }
    write_out(GetStdHandle(STD_OUTPUT_HANDLE), std::to_string(frames) + "\r\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(to_utf8(argv[i]));
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    const std::string mode = arguments.empty() ? "" : arguments[0];
    if (mode == "--report-arguments") {
        std::string report;
        for (int i = 0; i < argc; ++i) report += to_utf8(argv[i]) + '\0';
        report += '\1';
        int count = 0;
        wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
        for (int i = 0; i < count; ++i) report += to_utf8(split[i]) + '\0';
        LocalFree(split);
        write_out(error, report);
        return 0;
    }
    if (mode == "--echo-input") {
        read_input([error](const std::string& block) { write_out(error, block); });
        return 0;
    }
    if (mode == "--exit") return static_cast<int>(std::strtoul(arguments.at(1).c_str(), nullptr, 10));
    if (to_utf8(argv[0]).ends_with("ffprobe.exe")) return stand_in_for_ffprobe(arguments);
    return stand_in_for_ffmpeg(arguments);
}
