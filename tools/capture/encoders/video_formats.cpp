// SPDX-License-Identifier: Zlib
#include "encoders/video_formats.h"

#include <cctype>

// Tells a video's format by its name alone: the path is cut down to a lower-case extension, which
// is compared with the H.264 ones.
const char* const kH264Presets[9] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                     "medium",    "slow",      "slower",   "veryslow"};
const char kDefaultPreset[] = "superfast";

std::string lower_extension(const std::string& path) {
    const std::size_t name = path.find_last_of("/\\") + 1;  // npos + 1 is 0
    const std::size_t dot = path.rfind('.');
    // A dot in a folder's name or at the start of the file's name makes no extension:
    // "clips.v2/show" and "clips/.mp4" both give "".
    if (dot == std::string::npos || dot <= name) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool is_h264_video(const std::string& path) {
    const std::string extension = lower_extension(path);
    return extension == ".mp4" || extension == ".mov" || extension == ".m4v" || extension == ".mkv";
}
