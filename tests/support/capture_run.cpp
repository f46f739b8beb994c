#include "capture_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "frame_compare.h"
#include "frame_files.h"

namespace {

// Far beyond any capture a test makes, even on a loaded machine: only a hang
// reaches it.
constexpr int kTimeLimitSeconds = 300;

}  // namespace

CaptureResult run_capture(const std::string& arguments, const std::string& environment) {
    const ScratchFolder scratch;
    if (scratch.path().empty()) return {-1, "", "no temporary folder for its stderr"};
    const std::filesystem::path errors_file = scratch.path() / "stderr.txt";
    const std::string command = environment + " /usr/bin/timeout -s KILL " + std::to_string(kTimeLimitSeconds) + " " +
                                VELTRANE_CAPTURE + " --quiet " + arguments + " 2> " + errors_file.string();
    FILE* output = popen(command.c_str(), "r");
    if (!output) return {-1, "", "popen failed"};
    std::string last_line;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, output)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty()) last_line = line;
    }
    const int status = pclose(output);
    std::ifstream errors_stream(errors_file);
    std::string errors((std::istreambuf_iterator<char>(errors_stream)), std::istreambuf_iterator<char>());
    if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), last_line, errors};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, last_line, errors};
}

std::ostream& operator<<(std::ostream& out, const CaptureResult& result) {
    out << "veltrane-capture ended with status " << result.status;
    if (result.status == 128 + 9) out << " (killed: the " << kTimeLimitSeconds << " s limit, or the system)";
    out << "\n  its stderr: " << (result.errors.empty() ? "(nothing)" : "\n" + result.errors);
    return out << "\n  its last line: " << (result.last_line.empty() ? "(none)" : result.last_line);
}

Frame read_frame(const std::filesystem::path& path) {
    Image image;
    std::string error;
    if (!read_image(path.string(), image, error)) return {};
    return {image.width, image.height, std::move(image.rgb)};
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::frame(long index) const { return frame_file(path_, index); }
