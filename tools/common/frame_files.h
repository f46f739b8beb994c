// SPDX-License-Identifier: Zlib
// Where a capture's frames go: FOLDER/frame_NNNNNN.png, the frame's index in
// six digits or more. The capture writes them, the comparison tool and the
// tests read them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

std::string frame_file_name(long frame);

std::filesystem::path frame_file(const std::filesystem::path& folder, long frame);

// The frame a file of that name holds, or nothing for any other name.
std::optional<long> frame_of_file_name(const std::string& name);
