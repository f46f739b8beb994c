// The capture on Windows' own Win32 and Direct3D 8. The show calls the system
// by name; a few of those calls lead here instead, because this file defines
// the import entries the linker would otherwise take from the system's
// libraries: the performance counter and its frequency read the script's
// counter, PeekMessageA asks the script what comes next once the real queue
// is empty (as our own Win32 does on other systems), and ExitProcess unwinds
// back to the capture, which still has files to finish. Message boxes are not
// shown (their text has gone to stderr). Direct3DCreate8 comes from
// direct3d_windows.cpp.
//
// The C++ runtime's steady clock reads the same counter: the capture's own
// timing uses CaptureClock.
#include <windows.h>

#include "app/shell.h"
#include "capture_system.h"
#include "direct3d_windows.h"
#include "platform/install.h"
#include "platform/process_exit.h"

namespace {

CaptureScript* script = nullptr;
const FrameHook* frame_hook = nullptr;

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
           (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST) || message.message == WM_CLOSE;
}

BOOL WINAPI script_peek_message(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    static const PeekMessageFunction peek = system_peek_message();
    while (peek(message, window, first, last, remove)) {
        if (!script || !is_input(*message)) return TRUE;
        // Looked at without being removed, input would come back for ever.
        if (!(remove & PM_REMOVE)) peek(message, window, first, last, remove | PM_REMOVE);
    }
    if (!script) return FALSE;
    const CaptureScript::Step step = script->next();
    if (step == CaptureScript::Step::NextFrame) return FALSE;
    *message = MSG{};
    message->hwnd = direct3d_device_window();
    message->time = GetTickCount();
    if (step == CaptureScript::Step::PressEscape) {
        message->message = WM_KEYDOWN;
        message->wParam = VK_ESCAPE;
        message->lParam = 1 | MapVirtualKeyA(VK_ESCAPE, MAPVK_VK_TO_VSC) << 16;  // one press, its scan code
    } else {
        message->message = WM_CLOSE;
    }
    return TRUE;
}

int WINAPI no_message_box(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

[[noreturn]] void WINAPI exit_show(UINT status) { throw ProcessExit{status}; }

void present_to_hook(void* device) {
    if (frame_hook) (*frame_hook)(*static_cast<IDirect3DDevice8*>(device));
}

}  // namespace

extern "C" {
decltype(&QueryPerformanceCounter) __imp_QueryPerformanceCounter = script_counter;
decltype(&QueryPerformanceFrequency) __imp_QueryPerformanceFrequency = script_frequency;
decltype(&PeekMessageA) __imp_PeekMessageA = script_peek_message;
decltype(&MessageBoxA) __imp_MessageBoxA = no_message_box;
decltype(&ExitProcess) __imp_ExitProcess = exit_show;
}

int run_captured_show(CaptureScript& capture_script, Player& player, const FrameHook& on_frame,
                      FrameDrawing drawing) {
    script = &capture_script;
    frame_hook = &on_frame;
    direct3d_set_present_listener(present_to_hook);
    direct3d_skip_drawing(drawing == FrameDrawing::Skipped);
    int status = 0;
    {
        const InstalledPlatform platform({.player = &player});
        status = run_to_exit_process(program_entry);
    }
    direct3d_set_present_listener(nullptr);
    frame_hook = nullptr;
    script = nullptr;
    return status;
}
