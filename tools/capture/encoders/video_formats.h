// SPDX-License-Identifier: Zlib
// What the capture's videos are by the names they are given, and the H.264
// encoder's settings.
#pragma once

#include <string>

// x264's presets, fastest first, and the H.264 encoder's settings when none
// are given.
extern const char* const kH264Presets[9];
extern const char kDefaultPreset[];
constexpr int kDefaultCrf = 23;

// The name's extension, with its dot, in lower case; "" for none.
std::string lower_extension(const std::string& path);

// Whether the video's extension makes an H.264 video (MP4, MOV, M4V, MKV),
// the one encoder the preset and the crf are for.
bool is_h264_video(const std::string& path);
