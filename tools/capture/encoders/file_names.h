// SPDX-License-Identifier: Zlib
// The names the capture gives files beside the ones it was asked for: a
// temporary name while a file is written, another name when the one asked
// for was taken. Each must fit the longest name the folder takes, however
// long the name asked for is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// A UTF-8 name as a path, and back, on every system (Windows would read a
// plain string in its own code page).
std::filesystem::path path_of(const std::string& name);
std::string name_of(const std::filesystem::path& path);

// The id of this process, as temporary names hold it.
long this_process();

// How long a name is where the system counts it: bytes of UTF-8, or on
// Windows units of UTF-16.
std::size_t name_length(const std::string& name);

// The longest name the folder takes.
std::size_t longest_name_in(const std::filesystem::path& folder);

// PREFIX STEM SUFFIX EXTENSION, from target's stem and extension, beside it:
// the stem shortened (at a whole character) as far as the folder needs, and
// the extension too when even an empty stem is too long.
std::filesystem::path fitting_name(const std::filesystem::path& target, const std::string& prefix,
                                   const std::string& suffix);

// What a temporary name ".STEM.PID-ATTEMPT.partial.EXT" is made of.
struct TemporaryNameParts {
    std::string stem;  // as it stands in the name, perhaps shortened
    std::string extension;
    long process = 0;
    int attempt = 0;
};

// The parts of name when it is shaped like a temporary name; whether it is
// the temporary name of a given target, temporary_name() says.
std::optional<TemporaryNameParts> temporary_name_parts(const std::string& name);
