// SPDX-License-Identifier: Zlib
// Runs veltrane-capture as a separate process and reads the frames it wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"

using CaptureResult = ProgramRun;

// Runs the capture tool with --quiet and the given arguments (words apart by
// spaces, no shell), under a hard time limit; environment holds NAME=value
// settings apart by spaces.
CaptureResult run_capture(const std::string& arguments, const std::string& environment = "");

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first

    struct Pixel {
        std::uint8_t r, g, b;
        bool operator==(const Pixel&) const = default;
    };
    Pixel at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A PNG frame as RGB; empty when it cannot be read.
Frame read_frame(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path frame(long index) const;

private:
    std::filesystem::path path_;
};
