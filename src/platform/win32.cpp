// SPDX-License-Identifier: Zlib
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
    DWORD style = 0;
};

std::vector<WindowClass> window_classes;
Window the_window;
bool application_active = false;
int cursor_display_count = 0;
std::deque<MSG> message_queue;
BYTE module_identity;
BYTE screen_identity;
BYTE black_brush_identity;

// Bit 29 of a key message's lParam: Alt was held.
constexpr LPARAM kAltHeld = LPARAM{1} << 29;

HWND handle_of(Window& window) { return reinterpret_cast<HWND>(&window); }

Window* live_window(HWND handle) { return handle == handle_of(the_window) && the_window.alive ? &the_window : nullptr; }

LRESULT send_message(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    Window* target = live_window(window);
    return target ? target->procedure(window, message, w_param, l_param) : 0;
}

void post_message(UINT message, WPARAM w_param, LPARAM l_param = 0) {
    message_queue.push_back(MSG{handle_of(the_window), message, w_param, l_param, 0, {0, 0}});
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
        case HostEvent::AltReturnPressed: post_message(WM_SYSKEYDOWN, VK_RETURN, kAltHeld); break;
        case HostEvent::F11Pressed: post_message(WM_KEYDOWN, VK_F11); break;
        }
    }
    if (active != application_active) {
        application_active = active;
        post_message(WM_ACTIVATEAPP, active ? TRUE : FALSE);
    }
}

// Window rectangles here are drawable areas: what frames a window is the
// window manager's, and the show never sees it.
RECT rect_of(const HostRect& rect) { return RECT{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}; }

// Where Windows would put a window made at CW_USEDEFAULT: here, the middle of
// the screen.
HostRect default_place(int width, int height) {
    HostRect screen;
    if (!current_host().screen_rect(screen)) return {0, 0, width, height};
    return {screen.x + (screen.width - width) / 2, screen.y + (screen.height - height) / 2, width, height};
}

// How a window of the style shows at that place: a caption brings a frame,
// and a window without one that covers its screen is a full-screen window.
WindowFrame frame_of(DWORD style, const HostRect& place) {
    if ((style & WS_CAPTION) == WS_CAPTION) return WindowFrame::Framed;
    HostRect screen;
    return current_host().screen_rect(screen) && screen == place ? WindowFrame::CoveringScreen
                                                                 : WindowFrame::Borderless;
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

    const bool default_place_asked = x == CW_USEDEFAULT;
    current_host().create_window(window_name ? window_name : "", default_place_asked ? 0 : x,
                                 default_place_asked ? 0 : y, width, height);
    the_window = Window{found->procedure, true, false, style};
    HWND handle = handle_of(the_window);
    // The host makes a borderless window where it is asked to; Windows frames
    // a window with a caption, and places one made at CW_USEDEFAULT itself.
    const HostRect place = default_place_asked ? default_place(width, height) : HostRect{x, y, width, height};
    const WindowFrame frame = frame_of(style, place);
    if (default_place_asked || frame == WindowFrame::Framed) current_host().place_window(place, frame);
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

BOOL RedrawWindow(HWND window, const RECT*, HRGN, UINT) { return live_window(window) ? TRUE : FALSE; }

BOOL DestroyWindow(HWND window) {
    if (!live_window(window)) return FALSE;
    send_message(window, WM_DESTROY, 0, 0);
    the_window.alive = false;
    application_active = false;
    message_queue.clear();
    current_host().destroy_window();
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }

BOOL GetClientRect(HWND window, RECT* rect) {
    HostRect area;
    if (!live_window(window) || !current_host().window_rect(area)) return FALSE;
    *rect = RECT{0, 0, area.width, area.height};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    HostRect area;
    if (!live_window(window) || !current_host().window_rect(area)) return FALSE;
    *rect = rect_of(area);
    return TRUE;
}

// Only the style is kept; SetWindowPos makes it show.
LONG SetWindowLongA(HWND window, int index, LONG value) {
    Window* target = live_window(window);
    if (!target || index != GWL_STYLE) return 0;
    const auto previous = static_cast<LONG>(target->style);
    target->style = static_cast<DWORD>(value);
    return previous;
}

// Places the window and shows its style, as with SWP_FRAMECHANGED; the
// window stays where it is among the others.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT) {
    Window* target = live_window(window);
    if (!target) return FALSE;
    const HostRect place{x, y, width, height};
    current_host().place_window(place, frame_of(target->style, place));
    return TRUE;
}

// One screen: the one the window is on when it is asked about.
HMONITOR MonitorFromWindow(HWND, DWORD) { return reinterpret_cast<HMONITOR>(&screen_identity); }

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    HostRect screen;
    if (monitor != reinterpret_cast<HMONITOR>(&screen_identity) || !info || info->cbSize < sizeof(MONITORINFO) ||
        !current_host().screen_rect(screen))
        return FALSE;
    info->rcMonitor = rect_of(screen);
    info->rcWork = info->rcMonitor;
    info->dwFlags = 0;
    return TRUE;
}

// The host paints what the show leaves of its window black: only the black
// brush is asked for.
HGDIOBJ GetStockObject(int object) { return object == BLACK_BRUSH ? &black_brush_identity : nullptr; }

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
