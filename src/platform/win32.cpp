#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/leak_check.h"
#include "platform/process_exit.h"

namespace {

struct WindowClass {
    std::string name;
    WNDPROC procedure;
};

// The show has one window; its record doubles as its handle.
struct Window {
    WNDPROC procedure = nullptr;
    bool alive = false;
    bool needs_paint = false;
};

std::vector<WindowClass> window_classes;
Window the_window;
bool application_active = false;
int cursor_display_count = 0;
std::deque<MSG> message_queue;
BYTE module_identity;

HWND handle_of(Window& window) { return reinterpret_cast<HWND>(&window); }

Window* live_window(HWND handle) { return handle == handle_of(the_window) && the_window.alive ? &the_window : nullptr; }

LRESULT send_message(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    Window* target = live_window(window);
    return target ? target->procedure(window, message, w_param, l_param) : 0;
}

void post_message(UINT message, WPARAM w_param) {
    message_queue.push_back(MSG{handle_of(the_window), message, w_param, 0, 0, {0, 0}});
}

void activate() {
    if (application_active) return;
    application_active = true;
    send_message(handle_of(the_window), WM_ACTIVATEAPP, TRUE, 0);
}

// Host events become the messages Windows would have queued for them. Focus
// is judged on the whole batch, so a window that loses and regains it in one
// go (as a mode switch may make it) is not taken for deactivated.
void post_host_events() {
    std::vector<HostEvent> events;
    current_host().poll_events(events);
    if (!the_window.alive) return;
    bool active = application_active;
    for (HostEvent event : events) {
        switch (event) {
        case HostEvent::Activated: active = true; break;
        case HostEvent::Deactivated: active = false; break;
        case HostEvent::CloseRequested: post_message(WM_CLOSE, 0); break;
        case HostEvent::EscapePressed: post_message(WM_KEYDOWN, VK_ESCAPE); break;
        }
    }
    if (active != application_active) {
        application_active = active;
        post_message(WM_ACTIVATEAPP, active ? TRUE : FALSE);
    }
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR) { return reinterpret_cast<HMODULE>(&module_identity); }

ATOM RegisterClassA(const WNDCLASSA* window_class) {
    if (!window_class || !window_class->lpszClassName || !window_class->lpfnWndProc) return 0;
    window_classes.push_back({window_class->lpszClassName, window_class->lpfnWndProc});
    return static_cast<ATOM>(window_classes.size());
}

HWND CreateWindowExA(DWORD, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width, int height,
                     HWND, HMENU, HINSTANCE, LPVOID) {
    if (the_window.alive || !class_name) return nullptr;
    const WindowClass* found = nullptr;
    for (const WindowClass& window_class : window_classes)
        if (window_class.name == class_name) found = &window_class;
    if (!found) return nullptr;

    current_host().create_window(window_name ? window_name : "", x, y, width, height);
    the_window = Window{found->procedure, true, false};
    HWND handle = handle_of(the_window);
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL ShowWindow(HWND window, int) {
    Window* target = live_window(window);
    if (!target) return FALSE;
    target->needs_paint = true;
    // Showing a top-level window activates the application, and Windows sends
    // the activation before ShowWindow returns.
    if (current_host().show_window()) activate();
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    Window* target = live_window(window);
    if (!target) return FALSE;
    if (target->needs_paint) send_message(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
    Window* target = live_window(window);
    if (!target) return FALSE;
    target->needs_paint = false;
    return TRUE;
}

BOOL DestroyWindow(HWND window) {
    if (!live_window(window)) return FALSE;
    send_message(window, WM_DESTROY, 0, 0);
    the_window.alive = false;
    application_active = false;
    message_queue.clear();
    current_host().destroy_window();
    return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT remove) {
    if (message_queue.empty()) post_host_events();
    if (message_queue.empty()) return FALSE;
    *msg = message_queue.front();
    if (remove & PM_REMOVE) message_queue.pop_front();
    return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) { return send_message(msg->hwnd, msg->message, msg->wParam, msg->lParam); }

int ShowCursor(BOOL show) {
    cursor_display_count += show ? 1 : -1;
    current_host().set_cursor_visible(cursor_display_count >= 0);
    return cursor_display_count;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    current_host().message_box(text ? text : "", caption ? caption : "");
    return IDOK;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = current_host().performance_counter();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = current_host().performance_frequency();
    return frequency->QuadPart != 0;
}

HRESULT CoInitialize(LPVOID) { return 0; }

void CoUninitialize() {}

void ExitProcess(UINT exit_code) {
    std::fflush(stdout);
    // Everything the program made is released by now. Sanitizer builds check
    // for leaks here, while the OpenGL driver is still loaded: once the host
    // has shut down, the driver is unloaded and its own memory can no longer
    // be told apart from the program's.
    check_for_leaks_now();
    current_host().end_of_process(exit_code);
    throw ProcessExit{exit_code};
}
