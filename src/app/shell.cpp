// SPDX-License-Identifier: Zlib
#include "app/shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/random.h"
#include "display/device.h"
#include "effects/exit_fade.h"
#include "effects/particles.h"
#include "effects/picture_grid.h"
#include "effects/shutters.h"
#include "effects/sunburst.h"
#include "effects/text_scroller.h"
#include "images/texture_set.h"
#include "music/music.h"
#include "platform/frame_fit.h"
#include "platform/screen_size.h"

ShowSettings show_settings;

void reset_show_settings() { show_settings = ShowSettings{}; }

namespace {

constexpr char kClassName[] = "Veltrane";
constexpr char kWindowTitle[] = "Veltrane";
#ifdef _WIN32
constexpr char kWindowHint[] =
    "This display offers no 1024x768 mode for the show to take.\n\n"
    "In a window it runs on any display: start it as veltrane --window, from a command prompt, or from a "
    "shortcut whose target ends with --window.";
#endif
constexpr D3DCOLOR kClearColor = 0xFFFFFFFF;
// Bits of a key message's lParam: Alt held, and the key already down (a
// repeat).
constexpr LPARAM kAltHeld = LPARAM{1} << 29;
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;

HINSTANCE instance = nullptr;
HWND window = nullptr;
int running = 0;
int escape_pressed = 0;
float fade_timer = kFadeSeconds;
MSG message_record{};
bool cursor_hidden = false;
// In a window: whether it covers its screen now, and where it was before.
bool covering_screen = false;
RECT framed_window_rect{};

// The show may run again in the same process: each run starts from here.
void reset_shell_state() {
    instance = nullptr;
    window = nullptr;
    running = 0;
    escape_pressed = 0;
    fade_timer = kFadeSeconds;
    message_record = MSG{};
    cursor_hidden = false;
    covering_screen = false;
    framed_window_rect = RECT{};
}

// The cursor is hidden while the show covers the screen: for the whole run
// in full screen, and in a window only while it covers its screen.
void hide_cursor(bool hide) {
    if (hide == cursor_hidden) return;
    cursor_hidden = hide;
    ShowCursor(hide ? FALSE : TRUE);
}

void create_main_window() {
    if (!show_settings.window) {
        window = CreateWindowExA(0, kClassName, kWindowTitle, WS_POPUP | WS_VISIBLE, 0, 0, kScreenWidth, kScreenHeight,
                                 nullptr, nullptr, instance, nullptr);
        return;
    }
    // A window whose client area holds the frame at its own size, where the
    // system places new windows.
    RECT frame{0, 0, kScreenWidth, kScreenHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    window =
        CreateWindowExA(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
}

// A borderless window over the whole screen the window is on.
void cover_screen() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(window, &framed_window_rect) ||
        !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& screen = monitor.rcMonitor;
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    SetWindowPos(window, HWND_TOP, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                 SWP_FRAMECHANGED);
    covering_screen = true;
    hide_cursor(true);
}

// The window as it was before it covered the screen.
void uncover_screen() {
    const RECT& place = framed_window_rect;
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED);
    covering_screen = false;
    hide_cursor(false);
}

// Alt+Enter and F11, pressed in a window; held down, they switch once.
void switch_screen_cover(LPARAM key_state) {
    if (!show_settings.window || (key_state & kKeyWasDown)) return;
    if (covering_screen)
        uncover_screen();
    else
        cover_screen();
}

void plugin_startup() {
    set_stage0_filters(D3DTEXF_LINEAR);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    random_seed(static_cast<std::uint32_t>(count.QuadPart));

    // Every init runs, even after one has failed.
    int result = texture_set_init();
    result |= picture_grid_init();
    result |= sunburst_init();
    result |= text_scroller_init();
    result |= exit_fade_init();
    result |= shutters_init();
    result |= particles_init();
    if (result != 0) shutdown_program("Can't init demo plugins");
}

// In init order, not reversed: no unit's release depends on another's, and
// Direct3D objects are reference-counted, so the order changes nothing.
void plugin_release() {
    texture_set_release();
    picture_grid_release();
    sunburst_release();
    text_scroller_release();
    exit_fade_release();
    shutters_release();
    particles_release();
}

// Full screen, the frame is the display. In a window it is scaled into the
// client area with its aspect kept; the rest of the area stays black.
void present_frame() {
    if (!show_settings.window) {
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    const RECT frame = fit_frame(client.right - client.left, client.bottom - client.top, kScreenWidth, kScreenHeight);
    device->Present(nullptr, &frame, nullptr, nullptr);
}

void frame_routine() {
    clock_tick();
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);

    sunburst_render();
    particles_render();
    picture_grid_render();
    text_scroller_render();
    shutters_render();

    if (escape_pressed) {
        exit_fade_render();
        const bool fade_ended = fade_step(fade_timer, frame_delta);
        music_volume(fade_volume(fade_timer));
        if (fade_ended) running = 0;
    }

    device->EndScene();
    present_frame();
}

// One pass of the main loop: one waiting message handled, or else one frame
// drawn. True when it drew a frame.
bool main_loop_pass() {
    if (PeekMessageA(&message_record, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message_record);
        DispatchMessageA(&message_record);
        return false;
    }
    frame_routine();
    return true;
}

void main_loop() {
    while (running) main_loop_pass();
}

}  // namespace

bool fade_step(float& timer, float delta) {
    timer -= delta;
    return timer < 0.0f;
}

long closing_sequence_frames(std::int64_t counts_per_frame, std::int64_t frequency, long escape_frame) {
    // The clock is reset at count 0; frame k's tick reads (k + 1) counts
    // per frame, and the frame in which Escape is pressed is the first of
    // the fade.
    ClockCount clock{.frequency = static_cast<std::uint32_t>(frequency)};
    const std::int64_t before_escape = counts_per_frame * escape_frame;
    std::int64_t count = 0;
    if (clock.frequency % 65536 == 0) {
        // Where the clock's step is a whole number of counts, what it hands
        // out and carries depends only on the counts so far, however they
        // were ticked: the frames before Escape are ticked at once, in
        // stretches well within the clock's range.
        const std::int64_t stretch = std::int64_t{clock.frequency} * 3600;
        while (count < before_escape) clock_advance(clock, count = std::min(count + stretch, before_escape));
    } else {
        while (count < before_escape) clock_advance(clock, count += counts_per_frame);
    }
    float timer = kFadeSeconds;
    long frames = 1;
    while (!fade_step(timer, clock_advance(clock, count += counts_per_frame))) ++frames;
    return frames;
}

int fade_volume(float timer) {
    if (timer > 5.0f) return 64;
    if (timer >= 2.5f) return static_cast<int>(std::lrint((timer - 2.5) * 64.0 / 2.5));
    return 0;
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT: running = 0; break;
    case WM_PAINT: ValidateRect(hwnd, nullptr); return 1;
    case WM_SIZE:
        // A frame is presented into its own rectangle only: the bars around
        // it are the window's black background, erased now since the paint
        // above never erases, or what the area showed before would stay.
        if (show_settings.window) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
        break;
    case WM_ACTIVATEAPP:
        // A full-screen mode is lost with the focus; a window is not.
        if (w_param == 0 && show_settings.window) break;
        running = static_cast<int>(w_param);
        if (w_param == 0) DestroyWindow(hwnd);
        break;
    case WM_KEYDOWN:
        if (w_param == VK_ESCAPE) escape_pressed = 1;
        if (w_param == VK_F11) switch_screen_cover(l_param);
        break;
    case WM_SYSKEYDOWN:
        if (w_param == VK_RETURN && (l_param & kAltHeld)) switch_screen_cover(l_param);
        break;
    case WM_SYSCHAR:
        // Alt+Enter was taken at its key-down; Windows would ring for the
        // menu key it takes it for.
        if (w_param == '\r' && show_settings.window) return 0;
        break;
    }
    return DefWindowProcA(hwnd, message, w_param, l_param);
}

void shutdown_program(const char* message) {
    DestroyWindow(window);
    plugin_release();
    music_shutdown();
    device_release();
    CoUninitialize();
    hide_cursor(false);
#ifdef _WIN32
    // Windows' own box says nothing on stderr (our stand-in's does), and it
    // may not show at all: with no display there is no box to read.
    if (message) std::fprintf(stderr, "%s: %s\n", kWindowTitle, message);
    // Here the display modes are the display's own, and many a screen has
    // no 1024×768 (nor has Wine on an X server without mode switching).
    const bool hint =
        message && show_settings.window_hint && !show_settings.window && std::strcmp(message, kNoValidVideoMode) == 0;
    if (hint)
        std::fputs(
            "veltrane: this display offers no 1024x768 mode to take; veltrane --window shows the show in a "
            "window on any display.\n",
            stderr);
    // Before the box, which waits for the user.
    std::fflush(stderr);
#endif
    if (message) MessageBoxA(nullptr, message, kWindowTitle, MB_OK);
#ifdef _WIN32
    // Whoever double-clicked the show sees no stderr: the hint has a box of
    // its own, after the message's.
    if (hint) MessageBoxA(nullptr, kWindowHint, kWindowTitle, MB_OK | MB_ICONINFORMATION);
#endif
    ExitProcess(message ? 1 : 0);
}

void shell_start() {
    reset_shell_state();
    instance = GetModuleHandleA(nullptr);

    WNDCLASSA window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    // What a window shows beside the frame.
    if (show_settings.window) window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = kClassName;
    RegisterClassA(&window_class);

    create_main_window();
    hide_cursor(!show_settings.window);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    CoInitialize(nullptr);

    const char* failure = show_settings.window ? device_create_windowed(window) : device_create(window);
    if (failure) shutdown_program(failure);
    plugin_startup();
    if (!show_settings.mute) music_startup();

    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    message_record = MSG{};
    music_play();
    clock_reset();
}

bool shell_turn() {
    while (running)
        if (main_loop_pass()) break;
    return running != 0;
}

void program_entry() {
    shell_start();
    main_loop();
    shutdown_program(nullptr);
}
