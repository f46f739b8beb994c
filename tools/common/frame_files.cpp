// SPDX-License-Identifier: Zlib
#include "frame_files.h"

#include <cstdio>

#include "parse_number.h"

namespace {

// Turns frame numbers into file names and back; the way back accepts a name only when formatting
// the parsed number gives that very name again.
constexpr std::string_view kPrefix = "frame_";
constexpr std::string_view kSuffix = ".png";
constexpr std::size_t kLeastDigits = 6;

}  // namespace

std::string frame_file_name(long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06ld.png", frame);
    return name;
}

std::filesystem::path frame_file(const std::filesystem::path& folder, long frame) {
    return folder / frame_file_name(frame);
}

std::optional<long> frame_of_file_name(const std::string& name) {
    const std::string_view text = name;
    if (!text.starts_with(kPrefix) || !text.ends_with(kSuffix)) return std::nullopt;
    const std::string_view digits = text.substr(kPrefix.size(), text.size() - kPrefix.size() - kSuffix.size());
    long frame = 0;
    // The round trip refuses surplus zeros: frame_0000012.png parses to 12, whose own name is
    // frame_000012.png, so a frame has just one accepted name.
    if (digits.size() < kLeastDigits || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        !parse_number(digits, frame) || frame_file_name(frame) != name)
        return std::nullopt;
    return frame;
}
