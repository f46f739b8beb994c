// The files a capture writes appear under their names only when they are
// whole: each is written under a temporary name in the folder of its final
// name, then renamed over it. Until then an older file of that name stays as
// it was, and a run that fails leaves it so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// A UTF-8 name as a path, and back, on every system (Windows would read a
// plain string in its own code page).
std::filesystem::path path_of(const std::string& name);
std::string name_of(const std::filesystem::path& path);

// Before anything is written: false, with the reason, when name cannot
// become a file (its folder does not exist, or it names a folder), or when
// it is a file already and may not be replaced.
bool check_output_name(const std::string& name, std::string& error);
bool check_not_there(const std::string& name, std::string& error);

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
    bool create(const std::string& target, bool prove_room, std::string& error);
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
    // Closes the file and gives it its final name.
    bool commit(std::string& error);
    // Closes and removes the file; the target is left as it was.
    void discard();

    // The file's length.
    std::uint64_t bytes_written() const { return bytes_written_; }
    const std::string& name() const { return name_; }
    const std::string& target() const { return target_; }

private:
    std::string target_;
    std::string name_;  // the temporary name; empty when there is no file
    int descriptor_ = -1;
    std::uint64_t bytes_written_ = 0;
};
