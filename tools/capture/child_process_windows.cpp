#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "windows_command_line.h"

namespace {

// False when text is not UTF-8.
bool to_utf16(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0) return false;
    wide.resize(static_cast<std::size_t>(size));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), size) == size;
}

std::string to_utf8(const std::wstring& wide) {
    if (wide.empty()) return "";
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

// The system's words for an error code, as one line without a full stop.
std::string reason(DWORD code) {
    wchar_t* message = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text = message ? to_utf8(message) : "";
    LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

// A handle closed when it goes out of scope.
struct OwnedHandle {
    HANDLE handle = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    HANDLE release() { return std::exchange(handle, nullptr); }
};

SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// A copy of one of our standard handles that a child can inherit; none when
// we have none.
HANDLE inheritable_copy(DWORD standard_handle) {
    const HANDLE ours = GetStdHandle(standard_handle);
    HANDLE copy = nullptr;
    if (ours && ours != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

// The child's standard input: the read end of a pipe whose write end stays
// ours alone (were it inherited, the child would hold its own input open and
// never read the end of it), or the NUL device.
bool open_child_input(bool piped, OwnedHandle& child_end, OwnedHandle& our_end, std::string& error) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    if (!piped) {
        child_end.handle = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (child_end.handle != INVALID_HANDLE_VALUE) return true;
        error = "cannot open NUL: " + reason(GetLastError());
        return false;
    }
    if (CreatePipe(&child_end.handle, &our_end.handle, &attributes, 0) &&
        SetHandleInformation(our_end.handle, HANDLE_FLAG_INHERIT, 0))
        return true;
    error = "cannot make a pipe: " + reason(GetLastError());
    return false;
}

bool open_child_error(const std::string& path, OwnedHandle& child_end, std::string& error) {
    if (path.empty()) {
        child_end.handle = inheritable_copy(STD_ERROR_HANDLE);
        return true;
    }
    std::wstring wide_path;
    if (!to_utf16(path, wide_path)) {
        error = "cannot write " + path + ": the name is not UTF-8";
        return false;
    }
    SECURITY_ATTRIBUTES attributes = inheritable();
    child_end.handle = CreateFileW(wide_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (child_end.handle != INVALID_HANDLE_VALUE) return true;
    error = "cannot write " + path + ": " + reason(GetLastError());
    return false;
}

}  // namespace

// Only ".exe": anything else PATHEXT names would run through cmd.exe.
std::string find_on_path(const std::string& program) {
    std::wstring name;
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0 || !to_utf16(program + ".exe", name)) return "";
    std::wstring entries(size, L'\0');
    entries.resize(GetEnvironmentVariableW(L"PATH", entries.data(), size));
    for (std::size_t start = 0; start < entries.size();) {
        const std::size_t end = std::min(entries.find(L';', start), entries.size());
        std::wstring folder = entries.substr(start, end - start);
        start = end + 1;
        // A folder may be written in quotes; an empty entry names no folder.
        std::erase(folder, L'"');
        if (folder.empty()) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        const std::wstring candidate = folder + name;
        const DWORD attributes = GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return to_utf8(candidate);
    }
    return "";
}

// The temporary folder is the user's own; a name taken already (by an earlier
// run of ours, say) is never reused, the next number is tried instead.
std::string make_work_folder(std::string& error) {
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH) {
        error = "cannot make a work folder: " + reason(GetLastError());
        return "";
    }
    const std::wstring prefix =
        std::wstring(temporary, length) + L"veltrane-video-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::wstring folder = prefix + std::to_wstring(attempt);
        if (CreateDirectoryW(folder.c_str(), nullptr)) return to_utf8(folder);
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = "cannot make a work folder in " + to_utf8(temporary) + ": " + reason(GetLastError());
    return "";
}

// The child's ends are closed once it has started, so only it holds them: it
// sees the end of its input when we close ours, and we see a broken pipe when
// it ends. Only this thread starts children, so no other child inherits them.
//
// A new process group has Ctrl+C turned off, so that a Ctrl+C on the console
// reaches only us.
bool ChildProcess::start(const std::vector<std::string>& arguments, bool piped_input, const std::string& stderr_path,
                         std::string& error) {
    std::wstring program, command_line;
    if (!to_utf16(arguments[0], program) || !to_utf16(windows_command_line(arguments), command_line)) {
        error = "cannot run " + arguments[0] + ": its arguments are not UTF-8";
        return false;
    }
    OwnedHandle child_input, input, child_error, child_output;
    if (!open_child_input(piped_input, child_input, input, error) ||
        !open_child_error(stderr_path, child_error, error))
        return false;
    child_output.handle = inheritable_copy(STD_OUTPUT_HANDLE);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input.handle;
    startup.hStdOutput = child_output.handle;
    startup.hStdError = child_error.handle;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &started)) {
        error = "cannot run " + arguments[0] + ": " + reason(GetLastError());
        return false;
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    input_ = input.release();
    return true;
}

bool ChildProcess::write(const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(input_, bytes, chunk, &written, nullptr)) {
            error = reason(GetLastError());
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

void ChildProcess::close_input() {
    if (input_) CloseHandle(input_);
    input_ = nullptr;
}

bool ChildProcess::wait(const std::string& what, std::string& error) {
    close_input();
    if (!process_) {
        error = what + " was not running";
        return false;
    }
    const HANDLE child = std::exchange(process_, nullptr);
    DWORD status = 0;
    const bool ended = WaitForSingleObject(child, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(child, &status);
    const DWORD problem = GetLastError();
    CloseHandle(child);
    if (!ended) {
        error = "lost " + what + ": " + reason(problem);
        return false;
    }
    if (status == 0) return true;
    // A status with the two top bits set is the exception the child died of
    // (0xC0000005, an access violation), as a signal is elsewhere.
    char exception[32];
    std::snprintf(exception, sizeof exception, "exception 0x%08lX", static_cast<unsigned long>(status));
    error = what + " failed (" + (status >= 0xC0000000 ? exception : "exit status " + std::to_string(status)) + ")";
    return false;
}
