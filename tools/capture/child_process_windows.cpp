#include <windows.h>

#include <algorithm>
#include <atomic>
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
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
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

// An anonymous pipe; only the child's end can be inherited.
bool make_pipe(bool child_reads, OwnedHandle& child_end, OwnedHandle& our_end, std::string& error) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    OwnedHandle read_end, write_end;
    if (!CreatePipe(&read_end.handle, &write_end.handle, &attributes, 0)) {
        error = "cannot make a pipe: " + reason(GetLastError());
        return false;
    }
    OwnedHandle& ours = child_reads ? write_end : read_end;
    if (!SetHandleInformation(ours.handle, HANDLE_FLAG_INHERIT, 0)) {
        error = "cannot make a pipe: " + reason(GetLastError());
        return false;
    }
    child_end.handle = (child_reads ? read_end : write_end).release();
    our_end.handle = ours.release();
    return true;
}

// The named pipe the child opens as its second input. Ours is written with
// overlapped calls, so that waiting for the child to open it can stop when
// the child ends first.
bool make_named_pipe(const std::string& name, OwnedHandle& our_end, std::string& error) {
    std::wstring wide;
    to_utf16(name, wide);
    our_end.handle =
        CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16, 0, 0, nullptr);
    if (our_end.handle != INVALID_HANDLE_VALUE) return true;
    our_end.handle = nullptr;
    error = "cannot make the pipe " + name + ": " + reason(GetLastError());
    return false;
}

HANDLE null_input() {
    SECURITY_ATTRIBUTES attributes = inheritable();
    const HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

// Waits for an overlapped call on the pipe to end, or for the process to end
// first (then the call is cancelled). False with the reason.
bool finish_overlapped(HANDLE pipe, OVERLAPPED& overlapped, HANDLE process, DWORD& done, std::string& error) {
    const HANDLE events[] = {overlapped.hEvent, process};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &done, TRUE);
        error = "the program ended";
        return false;
    }
    if (GetOverlappedResult(pipe, &overlapped, &done, FALSE)) return true;
    error = reason(GetLastError());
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

ChildProcess::ChildProcess() {
    static std::atomic<int> made{0};
    second_input_name_ =
        "\\\\.\\pipe\\veltrane-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
}

ChildProcess::~ChildProcess() {
    if (running()) {
        end();
        wait_for(std::chrono::hours(1));
    }
    for (int pipe = 0; pipe < kPipeCount; ++pipe) close(static_cast<Pipe>(pipe));
    if (process_) CloseHandle(process_);
}

// The child's ends are closed once it has started, so only it holds them: it
// sees the end of its input when we close ours, and we see a broken pipe when
// it ends. Only this thread starts children, so no other child inherits them.
//
// A new process group has Ctrl+C turned off, so that a Ctrl+C on the console
// reaches only us.
bool ChildProcess::start(const std::vector<std::string>& arguments, const ChildStreams& streams, std::string& error) {
    std::wstring program, command_line;
    if (!to_utf16(arguments[0], program) || !to_utf16(windows_command_line(arguments), command_line)) {
        error = "cannot run " + arguments[0] + ": its arguments are not UTF-8";
        return false;
    }
    OwnedHandle child_input, child_output, child_error, ours[kPipeCount];
    if ((streams.input && !make_pipe(true, child_input, ours[kInput], error)) ||
        (streams.second_input && !make_named_pipe(second_input_name_, ours[kSecondInput], error)) ||
        (streams.output && !make_pipe(false, child_output, ours[kOutput], error)) ||
        (streams.errors && !make_pipe(false, child_error, ours[kErrors], error)))
        return false;
    if (!streams.input) child_input.handle = null_input();
    if (!streams.output) child_output.handle = inheritable_copy(STD_OUTPUT_HANDLE);
    if (!streams.errors) child_error.handle = inheritable_copy(STD_ERROR_HANDLE);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input.handle;
    startup.hStdOutput = child_output.handle;
    startup.hStdError = child_error.handle;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                        nullptr, &startup, &started)) {
        error = "cannot run " + arguments[0] + ": " + reason(GetLastError());
        return false;
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    process_id_ = started.dwProcessId;
    ended_ = false;
    failure_.clear();
    for (int pipe = 0; pipe < kPipeCount; ++pipe) pipes_[pipe] = ours[pipe].release();
    return true;
}

bool ChildProcess::write(Pipe pipe, const void* data, std::size_t size, std::string& error) {
    const HANDLE handle = pipes_[pipe];
    const auto* bytes = static_cast<const char*>(data);
    if (pipe != kSecondInput) {
        while (size > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
            DWORD written = 0;
            if (!WriteFile(handle, bytes, chunk, &written, nullptr)) {
                error = reason(GetLastError());
                return false;
            }
            bytes += written;
            size -= written;
        }
        return true;
    }
    OwnedHandle event;
    event.handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.handle;
    DWORD done = 0;
    if (!second_input_connected_) {
        const bool connected =
            ConnectNamedPipe(handle, &overlapped) || GetLastError() == ERROR_PIPE_CONNECTED ||
            (GetLastError() == ERROR_IO_PENDING && finish_overlapped(handle, overlapped, process_, done, error));
        if (!connected) {
            if (error.empty()) error = reason(GetLastError());
            return false;
        }
        second_input_connected_ = true;
    }
    while (size > 0) {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event.handle;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        if (WriteFile(handle, bytes, chunk, &done, &overlapped)) {
            GetOverlappedResult(handle, &overlapped, &done, FALSE);
        } else if (GetLastError() != ERROR_IO_PENDING ||
                   !finish_overlapped(handle, overlapped, process_, done, error)) {
            if (error.empty()) error = reason(GetLastError());
            return false;
        }
        bytes += done;
        size -= done;
    }
    return true;
}

std::size_t ChildProcess::read(Pipe pipe, void* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
    return ReadFile(pipes_[pipe], buffer, chunk, &got, nullptr) ? got : 0;
}

void ChildProcess::close(Pipe pipe) {
    if (pipes_[pipe]) CloseHandle(pipes_[pipe]);
    pipes_[pipe] = nullptr;
}

bool ChildProcess::running() const { return process_ && !ended_; }

bool ChildProcess::wait_for(std::chrono::milliseconds limit) {
    if (!running()) return true;
    const DWORD waited =
        WaitForSingleObject(process_, static_cast<DWORD>(std::min<long long>(limit.count(), INFINITE - 1)));
    if (waited == WAIT_TIMEOUT) return false;
    DWORD status = 0;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(process_, &status)) {
        failure_ = "lost: " + reason(GetLastError());
    } else if (status != 0) {
        // A status with the two top bits set is the exception the child died
        // of (0xC0000005, an access violation), as a signal is elsewhere.
        char exception[32];
        std::snprintf(exception, sizeof exception, "exception 0x%08lX", static_cast<unsigned long>(status));
        failure_ = status >= 0xC0000000 ? exception : "exit status " + std::to_string(status);
    }
    ended_ = true;
    return true;
}

void ChildProcess::ask_to_stop() {
    if (running()) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process_id_);
}

void ChildProcess::end() {
    if (running()) TerminateProcess(process_, 1);
}
