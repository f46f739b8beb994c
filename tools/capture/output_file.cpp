/*
 * Creates, fills, closes and renames files through bare descriptors, behind thin wrappers that
 * give the Windows runtime and the POSIX calls one shape. A PendingFile's state is in descriptor_
 * and name_: create sets both, close gives up only the descriptor, and commit or discard clears
 * the name. So a file can be closed, filled by another program, and still be committed or removed.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// The C runtime's file calls, which both systems have under these names.
#ifdef _WIN32
int open_new(const fs::path& path) {
    // _O_EXCL makes a taken name fail with EEXIST, which create counts on to try the next number;
    // _O_BINARY stops the runtime from writing a line feed as two bytes.
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long long write_some(int descriptor, const void* data, std::size_t size) {
    // _write returns an int: at most 1 GiB (1073741824 bytes) a call keeps the count within it,
    // and PendingFile::write loops for the rest.
    return _write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
bool seek(int descriptor, long long offset, int origin) { return _lseeki64(descriptor, offset, origin) >= 0; }
bool truncate_to_empty(int descriptor) { return _chsize_s(descriptor, 0) == 0; }
int close_descriptor(int descriptor) { return _close(descriptor); }
int process_id() { return _getpid(); }
#else
int open_new(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
long long write_some(int descriptor, const void* data, std::size_t size) { return ::write(descriptor, data, size); }
bool seek(int descriptor, long long offset, int origin) { return ::lseek(descriptor, offset, origin) >= 0; }
bool truncate_to_empty(int descriptor) { return ::ftruncate(descriptor, 0) == 0; }
int close_descriptor(int descriptor) { return ::close(descriptor); }
int process_id() { return static_cast<int>(::getpid()); }
#endif

std::string reason() { return std::strerror(errno); }

// What a file of the folder is called while it is written: hidden where a
// leading dot hides it, with the final name's extension, so that what it is
// shows.
fs::path temporary_name(const fs::path& target, int attempt) {
    // Appended piece by piece: GCC 12 sees overlaps that are not there in a
    // chain of string additions.
    std::string name = ".";
    // For out/show.mp4, process 4242 and attempt 0, the result is out/.show.4242-0.partial.mp4.
    // The process number keeps two running captures with the same target apart.
    name.append(name_of(target.stem())).append(".").append(std::to_string(process_id()));
    name.append("-").append(std::to_string(attempt)).append(".partial");
    fs::path path = target.parent_path() / path_of(name);
    path += target.extension();
    return path;
}

// Enough to need new blocks of the disk, not just a name in the folder.
constexpr std::size_t kRoomProof = 64 * 1024;

}  // namespace

fs::path path_of(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string name_of(const fs::path& path) {
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

bool check_output_name(const std::string& name, std::string& error) {
    fs::path target;
    try {
        target = path_of(name);
    } catch (const fs::filesystem_error&) {
        error = "cannot write " + name + ": the name is not UTF-8";
        return false;
    }
    std::error_code problem;
    // A bare name such as show.png has an empty parent, which is_directory would not find; it
    // means the current folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (!fs::is_directory(folder, problem)) {
        error = "cannot write " + name + ": there is no folder " + name_of(folder);
        return false;
    }
    if (!target.has_filename() || fs::is_directory(target, problem)) {
        error = "cannot write " + name + ": it is a folder";
        return false;
    }
    return true;
}

bool check_not_there(const std::string& name, std::string& error) {
    std::error_code problem;
    // symlink_status does not follow links, so a link that points nowhere still counts as there.
    if (fs::symlink_status(path_of(name), problem).type() == fs::file_type::not_found) return true;
    error = name + " exists already (-y or --overwrite replaces it)";
    return false;
}

bool PendingFile::create(const std::string& target, bool prove_room, std::string& error) {
    // Leaves descriptor_ at -1, which the loop below needs to run at all, and removes a file still
    // pending from an earlier create.
    discard();
    target_ = target;
    fs::path path;
    try {
        const fs::path final_path = path_of(target);
        for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
            path = temporary_name(final_path, attempt);
            descriptor_ = open_new(path);
            // Only a taken name is worth another number; any other error would come back each
            // time.
            if (descriptor_ < 0 && errno != EEXIST) break;
        }
    } catch (const fs::filesystem_error& problem) {
        error = "cannot write " + target + ": " + problem.code().message();
        return false;
    }
    if (descriptor_ < 0) {
        error = "cannot write " + target + ": " + reason();
        return false;
    }
    // Set only once the file is open, so that discard cannot remove a file this object did not
    // make, and before the block is written, so that a failure there removes it.
    name_ = name_of(path);
    bytes_written_ = 0;
    if (!prove_room) return true;
    const std::vector<char> block(kRoomProof, 0);
    if (!write(block.data(), block.size(), error)) {
        discard();
        return false;
    }
    // Truncating does not move the write position: without the seek the first real byte would land
    // at 65536, after a gap of zeros.
    if (!truncate_to_empty(descriptor_) || !seek(descriptor_, 0, SEEK_SET)) {
        error = "cannot write " + target + ": " + reason();
        discard();
        return false;
    }
    bytes_written_ = 0;
    return true;
}

bool PendingFile::write(const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long long written = write_some(descriptor_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        // A count of 0 is taken as a failure, since trying again could loop for ever. A short
        // count is none: the loop goes on with what is left.
        if (written <= 0) {
            error = "cannot write " + target_ + ": " + (written == 0 ? "the disk took nothing" : reason());
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        bytes_written_ += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool PendingFile::write_at(std::uint64_t offset, const void* data, std::size_t size, std::string& error) {
    const std::uint64_t length = bytes_written_;
    if (!seek(descriptor_, static_cast<long long>(offset), SEEK_SET)) {
        error = "cannot write " + target_ + ": " + reason();
        return false;
    }
    // write() counts from here, so the end of this piece can be compared with the old length. With
    // 1000 bytes in the file, 28 written at 0 leave the length at 1000, and 28 written at 990 make
    // it 1018.
    bytes_written_ = offset;
    const bool written = write(data, size, error);
    bytes_written_ = std::max(length, bytes_written_);
    // Done even after a failed write, because write() appends wherever the position stands.
    if (!seek(descriptor_, 0, SEEK_END)) {
        error = "cannot write " + target_ + ": " + reason();
        return false;
    }
    return written;
}

bool PendingFile::close(std::string& error) {
    if (descriptor_ < 0) return true;
    const int closed = close_descriptor(descriptor_);
    // Forgotten even when closing failed: the system may give the number to another file, which a
    // second close would hit.
    descriptor_ = -1;
    if (closed == 0) return true;
    error = "cannot write " + target_ + ": " + reason();
    return false;
}

bool PendingFile::commit(std::string& error) {
    if (!close(error)) return false;
    std::error_code problem;
    // If this fails, name_ stays set, so the destructor still removes the temporary file.
    fs::rename(path_of(name_), path_of(target_), problem);
    if (problem) {
        error = "cannot rename " + name_ + " to " + target_ + ": " + problem.message();
        return false;
    }
    name_.clear();
    return true;
}

void PendingFile::discard() {
    std::string ignored;
    // Closed before it is removed, as Windows does not delete a file that the runtime holds open.
    close(ignored);
    if (name_.empty()) return;
    std::error_code problem;
    fs::remove(path_of(name_), problem);
    name_.clear();
}
