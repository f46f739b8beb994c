// SPDX-License-Identifier: Zlib
#include "capture_run.h"

#include <cstdlib>
#include <utility>

#include "frame_compare.h"
#include "frame_files.h"

namespace {

// Far beyond any capture a test makes, even on a loaded machine: only a hang
// reaches it.
constexpr std::chrono::seconds kTimeLimit{300};

}  // namespace

// A status of −1 means that the tool did not start or ran into the time limit.
CaptureResult run_capture(const std::string& arguments, const std::string& environment) {
    std::vector<std::string> command = {VELTRANE_CAPTURE, "--quiet"};
    for (std::string& word : words(arguments)) command.push_back(std::move(word));
    return run_program(std::move(command), kTimeLimit, {.environment = words(environment)});
}

Frame read_frame(const std::filesystem::path& path) {
    Image image;
    std::string error;
    // The error text is dropped; the caller sees a frame of 0 by 0 with no pixels.
    if (!read_image(path.string(), image, error)) return {};
    return {image.width, image.height, std::move(image.rgb)};
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the Xs, so pattern holds the real path afterwards. On
    // failure path_ stays empty.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The form with an error code keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::frame(long index) const { return frame_file(path_, index); }
