#include "app/shell.h"

#include <cmath>
#include <cstdio>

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
#include "platform/screen_size.h"

namespace {

constexpr char kClassName[] = "Veltrane";
constexpr char kWindowTitle[] = "Veltrane";
constexpr D3DCOLOR kClearColor = 0xFFFFFFFF;

HINSTANCE instance = nullptr;
HWND window = nullptr;
int running = 0;
int escape_pressed = 0;
float fade_timer = kFadeSeconds;
MSG message_record{};

// The show may run again in the same process: each run starts from here.
void reset_shell_state() {
    instance = nullptr;
    window = nullptr;
    running = 0;
    escape_pressed = 0;
    fade_timer = kFadeSeconds;
    message_record = MSG{};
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
        fade_timer -= frame_delta;
        music_volume(fade_volume(fade_timer));
        if (fade_timer < 0.0f) running = 0;
    }

    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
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
    case WM_ACTIVATEAPP:
        running = static_cast<int>(w_param);
        if (w_param == 0) DestroyWindow(hwnd);
        break;
    case WM_KEYDOWN:
        if (w_param == VK_ESCAPE) escape_pressed = 1;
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
    ShowCursor(TRUE);
#ifdef _WIN32
    // Windows' own box says nothing on stderr (our stand-in's does), and it
    // may not show at all: with no display there is no box to read.
    if (message) std::fprintf(stderr, "%s: %s\n", kWindowTitle, message);
#endif
    if (message) MessageBoxA(nullptr, message, kWindowTitle, MB_OK);
    ExitProcess(message ? 1 : 0);
}

void shell_start() {
    reset_shell_state();
    instance = GetModuleHandleA(nullptr);

    WNDCLASSA window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kClassName;
    RegisterClassA(&window_class);

    window = CreateWindowExA(0, kClassName, kWindowTitle, WS_POPUP | WS_VISIBLE, 0, 0, kScreenWidth, kScreenHeight,
                             nullptr, nullptr, instance, nullptr);
    ShowCursor(FALSE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    CoInitialize(nullptr);

    if (const char* failure = device_create(window)) shutdown_program(failure);
    plugin_startup();
    music_startup();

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
