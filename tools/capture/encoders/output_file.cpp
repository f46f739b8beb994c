// SPDX-License-Identifier: Zlib
#include "encoders/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "encoders/file_names.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>

#include "core/windows_text.h"
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// The C runtime's file calls, which both systems have under these names.
#ifdef _WIN32
int open_new(const fs::path& path) {
    // _O_EXCL makes the call fail with EEXIST when the name exists, which create() relies on to
    // try the next attempt. _O_BINARY keeps line feeds in the data from being widened to two
    // bytes.
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long long write_some(int descriptor, const void* data, std::size_t size) {
    // _write counts in unsigned and returns an int, so one call is held to 1 GiB; the loop in
    // PendingFile::write sends the rest.
    return _write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
bool seek(int descriptor, long long offset, int origin) { return _lseeki64(descriptor, offset, origin) >= 0; }
bool truncate_to_empty(int descriptor) { return _chsize_s(descriptor, 0) == 0; }
int close_descriptor(int descriptor) { return _close(descriptor); }
#else
// The file stays locked while it is open: a capture that finds it later
// knows from the lock whether its writer still runs (see output_names.cpp).
int open_new(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#ifndef __EMSCRIPTEN__
    // The lock belongs to the open file, so the system drops it when the descriptor closes, also
    // when the process dies. LOCK_NB keeps the call from waiting.
    if (descriptor >= 0) flock(descriptor, LOCK_EX | LOCK_NB);
#endif
    return descriptor;
}
long long write_some(int descriptor, const void* data, std::size_t size) { return ::write(descriptor, data, size); }
bool seek(int descriptor, long long offset, int origin) { return ::lseek(descriptor, offset, origin) >= 0; }
bool truncate_to_empty(int descriptor) { return ::ftruncate(descriptor, 0) == 0; }
int close_descriptor(int descriptor) { return ::close(descriptor); }
#endif

// Reads errno, so it has to be called before another system call can change it.
std::string reason() { return std::strerror(errno); }

enum class Move { Done, Taken, Failed };

// Moves a file to another name in its folder, never replacing what is there:
// Taken when something is.
#ifdef _WIN32
Move move_without_replacing(const fs::path& from, const fs::path& to, std::string& why) {
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return Move::Done;
    const DWORD failure = GetLastError();
    // Some failures carry another code although the name is in use, so anything found at the
    // target also counts as Taken. The code was saved beforehand because this look can change the
    // last error.
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS ||
        GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES)
        return Move::Taken;
    why = windows_reason(failure);
    return Move::Failed;
}

bool move_replacing(const fs::path& from, const fs::path& to, std::string& why) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    why = windows_reason(GetLastError());
    return false;
}
#else
Move move_without_replacing(const fs::path& from, const fs::path& to, std::string& why) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // The kernel checks the name and moves the file in one step, so no file can appear in between.
    // EINVAL and ENOSYS mean that the file system or the kernel lacks this move, and the next way
    // is tried.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Move::Done;
    if (errno == EEXIST) return Move::Taken;
    if (errno != EINVAL && errno != ENOSYS) {
        why = reason();
        return Move::Failed;
    }
#endif
    // A file system that cannot move that way: a second name for the file
    // is refused the same way when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return Move::Done;
    }
    if (errno == EEXIST) return Move::Taken;
    // These errors are taken to mean that a link cannot be had here, not that the move is
    // hopeless, so they lead on to the plain rename.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) {
        why = reason();
        return Move::Failed;
    }
    // Nor has it links: the name is looked at just before the move.
    struct stat there {};
    // rename would replace a file silently, hence the look first. lstat also sees a link that
    // points nowhere, and an error other than ENOENT counts as Taken, since the name is not known
    // to be free.
    if (::lstat(to.c_str(), &there) == 0 || errno != ENOENT) return Move::Taken;
    if (std::rename(from.c_str(), to.c_str()) == 0) return Move::Done;
    why = reason();
    return Move::Failed;
}

bool move_replacing(const fs::path& from, const fs::path& to, std::string& why) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    why = reason();
    return false;
}
#endif

// Enough to need new blocks of the disk, not just a name in the folder.
constexpr std::size_t kRoomProof = 64 * 1024;

// Where the attempts to find a free name end.
constexpr int kAttempts = 100;

}  // namespace

fs::path temporary_name(const fs::path& target, long process, int attempt) {
    // Appended piece by piece: GCC 12 sees overlaps that are not there in a
    // chain of string additions.
    std::string mark = ".";
    mark.append(std::to_string(process)).append("-").append(std::to_string(attempt)).append(".partial");
    // For clip.mp4, process 4711 and attempt 0 this gives ".clip.4711-0.partial.mp4", the shape
    // temporary_name_parts() takes apart.
    return fitting_name(target, ".", mark);
}

// Drops whatever this object still had pending, then opens a new file under a temporary name. The
// target itself is not touched before commit().
bool PendingFile::create(const std::string& target, bool prove_room, std::string& error, Replace replace) {
    discard();
    target_ = target;
    replace_ = replace;
    replaced_ = false;
    kept_as_.clear();
    fs::path path;
    try {
        const fs::path final_path = path_of(target);
        for (int attempt = 0; attempt < kAttempts && descriptor_ < 0; ++attempt) {
            path = temporary_name(final_path, this_process(), attempt);
            descriptor_ = open_new(path);
            // Only a name already in use is worth another attempt; any other error would meet the
            // next name too. errno stays as it is for the message below.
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
    name_ = name_of(path);
    bytes_written_ = 0;
    if (!prove_room) return true;
    const std::vector<char> block(kRoomProof, 0);
    if (!write(block.data(), block.size(), error)) {
        discard();
        return false;
    }
    // Truncating does not move the write position: without the seek, the first real write would
    // land at 65536 behind a stretch of zeros. The count is reset below because write() added the
    // proof block to it.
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
        // A write may take part of the data, and the loop goes on from there. Zero bytes taken is
        // a failure, or the loop could spin for ever; errno means something only for a negative
        // result.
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
    // write() adds to this count, so it starts at the offset and ends where the patch ends. For a
    // file of 1000 bytes, 4 bytes at 40 give 44 and the maximum restores 1000; 4 bytes at 998 give
    // 1002.
    bytes_written_ = offset;
    const bool written = write(data, size, error);
    bytes_written_ = std::max(length, bytes_written_);
    // Done even after a failed write, so that later calls of write() append again.
    if (!seek(descriptor_, 0, SEEK_END)) {
        error = "cannot write " + target_ + ": " + reason();
        return false;
    }
    return written;
}

bool PendingFile::close(std::string& error) {
    if (descriptor_ < 0) return true;
    const int closed = close_descriptor(descriptor_);
    // Cleared before the result is looked at: a second close could hit a descriptor the system has
    // since given to another file. A closed file counts as success, so discard() may follow at any
    // time.
    descriptor_ = -1;
    if (closed == 0) return true;
    error = "cannot write " + target_ + ": " + reason();
    return false;
}

bool PendingFile::commit(std::string& error) {
    // Closing comes first because a delayed write error may show only here, while the target is
    // still untouched, and because Windows does not rename a file opened this way.
    if (!close(error)) return false;
    const fs::path from = path_of(name_), to = path_of(target_);
    std::string why;
    switch (move_without_replacing(from, to, why)) {
    // An empty name_ means that nothing is pending, so a later discard() leaves the finished file
    // alone. After a failure name_ stays, and discard() removes the temporary file.
    case Move::Done: name_.clear(); return true;
    case Move::Failed: error = "cannot rename " + name_ + " to " + target_ + ": " + why; return false;
    case Move::Taken: break;
    }
    // Replacing is tried only after the plain move found the name taken, so replaced_ tells of a
    // file that was really there.
    if (replace_ == Replace::RegularFile && is_file_at(to)) {
        if (move_replacing(from, to, why)) {
            name_.clear();
            replaced_ = true;
            return true;
        }
        error = "cannot replace " + target_ + ": " + why;
    } else {
        const std::string taken_by = what_is_at(to);
        error = target_ + " was made during the capture" + (taken_by.empty() ? "" : " (" + taken_by + ")") +
                " and is left as it is";
    }
    return keep_elsewhere(error);
}

// Expects error to hold the reason already and adds to it what became of the file. The result is
// false even when the file is kept, since it did not get the name asked for. For clip.mp4 it tries
// clip-1.mp4 to clip-99.mp4.
bool PendingFile::keep_elsewhere(std::string& error) {
    const fs::path from = path_of(name_), to = path_of(target_);
    std::string why;
    for (int number = 1; number < kAttempts; ++number) {
        const fs::path other = fitting_name(to, "", std::string("-").append(std::to_string(number)));
        switch (move_without_replacing(from, other, why)) {
        case Move::Done:
            kept_as_ = name_of(other);
            name_.clear();
            error += "; this capture's file is kept as " + kept_as_;
            return false;
        case Move::Failed: error += "; nor can it be kept under another name: " + why; return false;
        case Move::Taken: break;
        }
    }
    error += "; nor can it be kept under another name: " + target_ + "-1 to -" + std::to_string(kAttempts - 1) +
             " are taken";
    return false;
}

void PendingFile::discard() {
    std::string ignored;
    // Closed before it is removed, as Windows refuses to delete a file opened this way. Errors are
    // dropped here: the file is being given up, and the caller may already hold the reason that
    // matters.
    close(ignored);
    if (name_.empty()) return;
    std::error_code problem;
    fs::remove(path_of(name_), problem);
    name_.clear();
}
