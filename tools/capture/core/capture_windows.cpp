// SPDX-License-Identifier: Zlib
// The capture on Windows' own Win32 and Direct3D 8. The show calls the system
// by name; a few of those calls lead here instead, because this file defines
// the import entries the linker would otherwise take from the system's
// libraries: the performance counter and its frequency read the script's
// counter, PeekMessageA asks the script what comes next once the real queue
// is empty (as our own Win32 does on other systems), and ExitProcess unwinds
// back to the capture, which still has files to finish. Message boxes are not
// shown (their text has gone to stderr). The show's Direct3D is the system's
// behind the Windows backend's wrapper, which hands each frame to the
// capture before presenting it, and draws it at the capture's size.
//
// A close of the show's window from outside (WM_CLOSE: taskkill, the task
// bar) stops the capture as Ctrl+C does: the window's procedure is wrapped in
// one that notes it as a stop signal, which the script turns into its own
// close after the frame. The end of the session (WM_QUERYENDSESSION) leaves
// no time for that, and the files are finished there and then.
//
// The C++ runtime's steady clock reads the same counter: the capture's own
// timing uses CaptureClock.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "app/shell.h"
#include "backends/stop_signals.h"
#include "backends/windows/windows_direct3d.h"
#include "core/capture_system.h"
#include "core/windows_text.h"
#include "platform/install.h"
#include "platform/process_exit.h"

namespace {

CaptureScript* script = nullptr;
// The show's window, once its device is made, and its own procedure for it,
// once that is wrapped.
HWND show_window = nullptr;
WNDPROC show_procedure = nullptr;
// Set once the script has closed the show: that WM_CLOSE is the show's.
bool script_closed = false;
std::function<void()> finish_at_session_end;

BOOL WINAPI script_counter(LARGE_INTEGER* count) {
    count->QuadPart = script ? script->counter() : 0;
    return TRUE;
}

BOOL WINAPI script_frequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = script ? script->frequency() : kCountsPerFrame;
    return TRUE;
}

using PeekMessageFunction = BOOL(WINAPI*)(MSG*, HWND, UINT, UINT, UINT);

PeekMessageFunction system_peek_message() {
    // Through the generic function type, which every function pointer may be cast from.
    return reinterpret_cast<PeekMessageFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "PeekMessageA")));
}

// Input a person gives the window: the script's alone during a capture (see
// capture_script.h).
bool is_input(const MSG& message) {
    return (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) ||
           (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST);
}

int session_end(LPARAM how) { return (how & ENDSESSION_LOGOFF) ? kStopLogoff : kStopShutdown; }

// Sent or posted, a close from outside never reaches the show: it stops the
// capture. So does the end of the session, at its first word: the process
// may be ended as soon as it has answered (Wine's wineboot --end-session
// ends it a moment after asking), so the files are finished before that.
LRESULT CALLBACK capture_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_CLOSE:
        if (script_closed) break;
        stop_signal_note(kStopWindowClosed);
        return 0;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        if (message == WM_ENDSESSION && !w) return 0;
        stop_signal_note(session_end(l));
        if (finish_at_session_end) finish_at_session_end();
        return TRUE;
    default: break;
    }
    return CallWindowProcA(show_procedure, window, message, w, l);
}

void wrap_window_procedure() {
    if (show_procedure || !show_window) return;
    show_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(show_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(capture_window_procedure)));
}

BOOL WINAPI script_peek_message(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    static const PeekMessageFunction peek = system_peek_message();
    if (script) wrap_window_procedure();
    while (peek(message, window, first, last, remove)) {
        if (!script || !is_input(*message)) return TRUE;
        // Looked at without being removed, input would come back for ever.
        if (!(remove & PM_REMOVE)) peek(message, window, first, last, remove | PM_REMOVE);
    }
    if (!script) return FALSE;
    const CaptureScript::Step step = script->next();
    if (step == CaptureScript::Step::NextFrame) return FALSE;
    *message = MSG{};
    message->hwnd = show_window;
    message->time = GetTickCount();
    if (step == CaptureScript::Step::PressEscape) {
        message->message = WM_KEYDOWN;
        message->wParam = VK_ESCAPE;
        message->lParam = 1 | MapVirtualKeyA(VK_ESCAPE, MAPVK_VK_TO_VSC) << 16;  // one press, its scan code
    } else {
        message->message = WM_CLOSE;
        script_closed = true;
    }
    return TRUE;
}

int WINAPI no_message_box(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

[[noreturn]] void WINAPI exit_show(UINT status) { throw ProcessExit{status}; }

}  // namespace

extern "C" {
decltype(&QueryPerformanceCounter) __imp_QueryPerformanceCounter = script_counter;
decltype(&QueryPerformanceFrequency) __imp_QueryPerformanceFrequency = script_frequency;
decltype(&PeekMessageA) __imp_PeekMessageA = script_peek_message;
decltype(&MessageBoxA) __imp_MessageBoxA = no_message_box;
decltype(&ExitProcess) __imp_ExitProcess = exit_show;
}

int run_captured_show(CaptureScript& capture_script, Player& player, const FrameHook& on_frame,
                      const CaptureSize& frame, FrameDrawing drawing) {
    script = &capture_script;
    show_window = nullptr;
    show_procedure = nullptr;
    script_closed = false;
    const WindowsDrawing windows_drawing{.width = frame.width,
                                         .height = frame.height,
                                         .draws = drawing == FrameDrawing::Drawn,
                                         .present_hook = on_frame,
                                         .device_made = [](HWND window) { show_window = window; }};
    int status = 0;
    {
        const InstalledPlatform platform({.direct3d = windows_direct3d_factory(windows_drawing), .player = &player});
        status = run_to_exit_process(program_entry);
    }
    script = nullptr;
    return status;
}

void on_session_end(std::function<void()> finish_and_exit) { finish_at_session_end = std::move(finish_and_exit); }

bool program_arguments(int, char**, std::vector<std::string>& arguments, std::string& error) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        error = "cannot read the command line: " + windows_reason(GetLastError());
        return false;
    }
    arguments.clear();
    bool text = true;
    for (int i = 1; i < count && text; ++i) {
        const std::optional<std::string> argument = utf8_of(wide[i]);
        text = argument.has_value();
        if (text)
            arguments.push_back(*argument);
        else
            error = "argument " + std::to_string(i) + " is not text (UTF-16 with an unpaired surrogate)";
    }
    LocalFree(wide);
    return text;
}
