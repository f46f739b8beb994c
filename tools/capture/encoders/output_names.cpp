// SPDX-License-Identifier: Zlib
// What output_file.h says of the names a capture is given, before anything
// is written: what is there, whether it may be replaced, and what earlier
// captures left beside it.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "encoders/file_names.h"
#include "encoders/output_file.h"
#include "frame_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Whether the process that made a temporary file may still be writing it.
// (A process of that number may be another one by now; its files then
// wait for a later capture.)
bool still_writing(long process, const fs::path& file) {
    if (process == this_process()) return true;
#if defined(_WIN32)
    // Its writer's file cannot be removed while it is open.
    (void)file;
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (!handle) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD status = 0;
    const bool running = GetExitCodeProcess(handle, &status) && status == STILL_ACTIVE;
    CloseHandle(handle);
    return running;
#elif defined(__EMSCRIPTEN__)
    // The page's files are its own.
    (void)file;
    return true;
#else
    if (::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH) return true;
    // Its writer holds a lock on it while it is open, which also tells of a
    // process this one cannot see (on another machine, in another container).
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return true;
    const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close(descriptor);
    return locked;
#endif
}

// Whether the folder lets only a file's owner replace it (its sticky bit)
// and the file is another user's.
bool only_its_owner_may_replace(const fs::path& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    struct stat file {};
    struct stat folder_status {};
    if (::lstat(path.c_str(), &file) != 0 || ::stat(folder.c_str(), &folder_status) != 0) return false;
    const uid_t user = ::geteuid();
    return (folder_status.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && folder_status.st_uid != user;
#endif
}

bool read_only(const fs::path& path) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    (void)path;
    return false;
#endif
}

}  // namespace

bool check_output_name(const std::string& name, std::string& error) {
    fs::path target;
    try {
        target = path_of(name);
    } catch (const fs::filesystem_error&) {
        error = "cannot write " + name + ": the name is not UTF-8";
        return false;
    }
    std::error_code problem;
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
    if (what_is_at(path_of(name)).empty()) return true;
    error = name + " exists already (-y or --overwrite replaces it)";
    return false;
}

std::string what_is_at(const fs::path& path) {
    std::error_code problem;
    switch (fs::symlink_status(path, problem).type()) {
    case fs::file_type::not_found: return "";
    case fs::file_type::regular: return "a file";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::symlink: return "a symbolic link";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    default: return problem ? "something that cannot be looked at (" + problem.message() + ")" : "something unknown";
    }
}

bool is_file_at(const fs::path& path) {
    std::error_code problem;
    return fs::symlink_status(path, problem).type() == fs::file_type::regular;
}

bool check_replaceable(const fs::path& path, std::string& error) {
    const std::string there = what_is_at(path);
    if (there.empty()) return true;
    if (!is_file_at(path)) {
        error = "cannot write " + name_of(path) + ": it is " + there + ", and only a file is ever replaced";
        return false;
    }
    if (only_its_owner_may_replace(path)) {
        error = "cannot replace " + name_of(path) +
                ": it is another user's, in a folder that lets only a file's owner replace it (its sticky bit)";
        return false;
    }
    if (read_only(path)) {
        error = "cannot replace " + name_of(path) + ": it is read-only";
        return false;
    }
    return true;
}

std::vector<std::string> remove_leftover_files(const fs::path& target) {
    const fs::path folder = target.parent_path();
    const bool frames = frame_of_file_name(name_of(target.filename())).has_value();
    std::vector<std::string> removed;
    std::error_code problem;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, problem)) {
        const std::string name = name_of(entry.path().filename());
        const auto parts = temporary_name_parts(name);
        if (!parts) continue;
        const fs::path made_for = frames ? folder / path_of(parts->stem + parts->extension) : target;
        if (frames && !frame_of_file_name(name_of(made_for.filename()))) continue;
        const fs::path file = folder / path_of(name);
        std::error_code ignored;
        if (temporary_name(made_for, parts->process, parts->attempt) != file || !entry.is_regular_file(ignored) ||
            entry.is_symlink(ignored) || still_writing(parts->process, file))
            continue;
        if (fs::remove(file, ignored)) removed.push_back(name_of(file));
    }
    return removed;
}
