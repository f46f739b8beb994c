// SPDX-License-Identifier: Zlib
#include "encoders/file_names.h"

#include "parse_number.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Where the system says nothing: the common limit of Linux's file systems,
// and NTFS's.
constexpr std::size_t kUsualLongestName = 255;

constexpr std::string_view kTemporaryMark = ".partial";

// In UTF-8 the bytes of a character after its first have the form 10xxxxxx, which the mask 0xC0
// tells from ASCII and from first bytes.
bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest start of name no longer than length, cut between characters.
std::string cut_to(const std::string& name, std::size_t length) {
    std::string cut = name;
    // Each pass drops one whole character: its continuing bytes from the end, then its first byte.
    // For "é" (C3 A9), A9 goes and then C3. An empty name has length 0, so the loop ends even when
    // length is 0.
    while (name_length(cut) > length) {
        while (!cut.empty() && continues_character(cut.back())) cut.pop_back();
        if (!cut.empty()) cut.pop_back();
    }
    return cut;
}

}  // namespace

fs::path path_of(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string name_of(const fs::path& path) {
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

long this_process() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(::getpid());
#endif
}

std::size_t name_length(const std::string& name) {
#ifdef _WIN32
    // A character of four bytes in UTF-8 takes two units of UTF-16, the
    // others one.
    std::size_t units = 0;
    for (const char byte : name) {
        const auto value = static_cast<unsigned char>(byte);
        if (!continues_character(byte)) ++units;
        if (value >= 0xF0) ++units;
    }
    return units;
#else
    return name.size();
#endif
}

std::size_t longest_name_in(const fs::path& folder) {
#ifdef _WIN32
    (void)folder;
    return kUsualLongestName;
#else
    // A bare file name has an empty parent, which stands for the current folder. pathconf gives -1
    // both for an error and for no limit, and either falls back to the usual length.
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : kUsualLongestName;
#endif
}

fs::path fitting_name(const fs::path& target, const std::string& prefix, const std::string& suffix) {
    const fs::path folder = target.parent_path();
    const std::size_t longest = longest_name_in(folder);
    const std::size_t fixed = name_length(prefix) + name_length(suffix);
    const std::size_t room = longest > fixed ? longest - fixed : 0;
    // The extension is cut first and the stem gets what is left, so the subtraction below cannot
    // wrap. With a limit of 255, prefix "." and suffix ".4711-0.partial", 16 are fixed and 239
    // remain: ".mp4" takes 4 and the stem up to 235.
    const std::string extension = cut_to(name_of(target.extension()), room);
    const std::string stem = cut_to(name_of(target.stem()), room - name_length(extension));
    return folder / path_of(prefix + stem + suffix + extension);
}

std::optional<TemporaryNameParts> temporary_name_parts(const std::string& name) {
    if (!name.starts_with(".")) return std::nullopt;
    // The extension may hold the mark too: each place it stands is tried,
    // the last first.
    for (std::size_t mark = name.rfind(kTemporaryMark); mark != std::string::npos && mark > 0;
         mark = name.rfind(kTemporaryMark, mark - 1)) {
        // In ".clip.4711-0.partial.mp4" the mark is at 12, the dash at 10 and the dot at 5, which
        // gives process 4711, attempt 0, stem "clip" and extension ".mp4".
        const std::size_t dash = name.rfind('-', mark);
        const std::size_t dot = dash == std::string::npos ? std::string::npos : name.rfind('.', dash);
        // A dot at 0 is the name's leading one, so no dot parts a stem from the process.
        if (dot == std::string::npos || dot == 0) continue;
        TemporaryNameParts parts;
        const std::string process = name.substr(dot + 1, dash - dot - 1);
        const std::string attempt = name.substr(dash + 1, mark - dash - 1);
        // The digit test comes before the parsing, so a process such as "1-2" or "+5" is refused.
        if (process.empty() || attempt.empty() || process.find_first_not_of("0123456789") != std::string::npos ||
            attempt.find_first_not_of("0123456789") != std::string::npos || !parse_number(process, parts.process) ||
            !parse_number(attempt, parts.attempt))
            continue;
        parts.stem = name.substr(1, dot - 1);
        parts.extension = name.substr(mark + kTemporaryMark.size());
        return parts;
    }
    return std::nullopt;
}
