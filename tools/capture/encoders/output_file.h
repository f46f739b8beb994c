// SPDX-License-Identifier: Zlib
// The files a capture writes appear under their names only when they are
// whole: each is written under a temporary name in the folder of its final
// name, then moved to it. Until then an older file of that name stays as it
// was, and a run that fails leaves it so. The move replaces a file only when
// asked to, and never anything but a regular file: a name taken meanwhile
// keeps the finished file under another name, which is said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "encoders/file_names.h"

// Before anything is written: false, with the reason, when name cannot
// become a file (its folder does not exist, or it names a folder), or when
// it is a file already and may not be replaced.
bool check_output_name(const std::string& name, std::string& error);
bool check_not_there(const std::string& name, std::string& error);

// What is under a name, said the way a message says it ("a folder", "a
// symbolic link", ...), or "" when nothing is. The name itself is looked at,
// never what a link leads to, here and below.
std::string what_is_at(const std::filesystem::path& path);
bool is_file_at(const std::filesystem::path& path);

// Before anything is written: false, with the reason, when what is at path
// could not be replaced by the file the capture makes: anything but a
// regular file, or a file the folder lets only its owner replace (a folder
// with the sticky bit, such as /tmp, holding another user's file).
bool check_replaceable(const std::filesystem::path& path, std::string& error);

// The temporary name of the attempt-th file that process makes for target:
// ".STEM.PID-ATTEMPT.partial.EXT" beside it, hidden where a leading dot
// hides it, with the target's extension (ffmpeg picks the format by it). A
// name too long for the folder has its stem shortened, so the temporary name
// always fits.
std::filesystem::path temporary_name(const std::filesystem::path& target, long process, int attempt);

// Removes the temporary files that captures which no longer run left for
// target (one whose name is a frame file's also stands for every frame of its
// folder); returns their names.
std::vector<std::string> remove_leftover_files(const std::filesystem::path& target);

// What commit does when a file of the target's name is there already.
enum class Replace {
    Never,       // the finished file is kept under another name
    RegularFile  // a regular file is replaced; anything else is kept as above
};

class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // An unfinished file goes.
    ~PendingFile() { discard(); }

    // Makes a new empty file beside target, open for writing. With
    // prove_room, a block is written (and taken back) first, so that a full
    // disk is found now. False with the reason, which names target.
    bool create(const std::string& target, bool prove_room, std::string& error, Replace replace = Replace::Never);
    // Appends all of data; false with the reason when not all of it reached
    // the file (bytes_written() says how much did).
    bool write(const void* data, std::size_t size, std::string& error);
    // Writes data at offset (over what is there, or past the end), and goes
    // on at the file's end.
    bool write_at(std::uint64_t offset, const void* data, std::size_t size, std::string& error);
    bool write_at_start(const void* data, std::size_t size, std::string& error) {
        return write_at(0, data, size, error);
    }
    // Closes the file (another program may write it now); false with the
    // reason when its last bytes could not be written.
    bool close(std::string& error);
    // Closes the file and gives it its final name. False with the reason
    // when it cannot; when the name is taken by something commit may not
    // replace, the file is kept whole under kept_as() (which the reason says).
    bool commit(std::string& error);
    // Closes and removes the file; the target is left as it was.
    void discard();

    // The file's length.
    std::uint64_t bytes_written() const { return bytes_written_; }
    const std::string& name() const { return name_; }
    const std::string& target() const { return target_; }
    // After commit: whether it replaced a file of the target's name.
    bool replaced() const { return replaced_; }
    // After a commit that found the name taken: where the file is; else "".
    const std::string& kept_as() const { return kept_as_; }

private:
    bool keep_elsewhere(std::string& error);

    std::string target_;
    std::string name_;  // the temporary name; empty when there is no file
    int descriptor_ = -1;
    std::uint64_t bytes_written_ = 0;
    Replace replace_ = Replace::Never;
    bool replaced_ = false;
    std::string kept_as_;
};
