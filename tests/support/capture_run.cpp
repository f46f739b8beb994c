#include "capture_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "frame_compare.h"
#include "frame_files.h"

CaptureResult run_capture(const std::string& arguments) {
    const std::string command = std::string(VELTRANE_CAPTURE) + " --quiet " + arguments;
    FILE* output = popen(command.c_str(), "r");
    if (!output) return {-1, ""};
    std::string last_line;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, output)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty()) last_line = line;
    }
    const int status = pclose(output);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, last_line};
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
