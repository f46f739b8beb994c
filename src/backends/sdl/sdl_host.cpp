// SPDX-License-Identifier: Zlib
#include "backends/sdl/sdl_host.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/sdl/box_focus.h"
#include "backends/stop_signals.h"
#include "platform/messages.h"

namespace {

// SDL falls back to a driver that shows nothing when there is no display; the
// show takes one only when it was asked for by name, as the capture tool does.
bool is_invisible_driver_nobody_asked_for() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return !asked || std::strcmp(asked, driver) != 0;
}

bool environment_has(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// SDL tries Wayland after X11, and the Wayland client library prints an error
// of its own when it has no runtime folder to find a compositor in. With no
// Wayland display named and no runtime folder there is none to find, so the
// Wayland driver is left out rather than let it speak before our own message.
void leave_out_unreachable_wayland() {
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) || environment_has("WAYLAND_DISPLAY") || environment_has("WAYLAND_SOCKET") ||
        environment_has("XDG_RUNTIME_DIR"))
        return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (std::strcmp(driver, "wayland") == 0) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += driver;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// SDL's X11 driver shows a box in a process it forks (to keep the box's locale
// out of ours) and waits for it. That process holds our connection to the X
// server too, so our window would stay on screen with the box if it outlived
// us: whatever the process that shows a box forks ends when that process
// does, however it ends.
pid_t box_owner = 0;  // the process showing a box, or 0

void end_with_box_owner() {
    if (box_owner == 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The owner may have ended before the line above took effect.
    if (getppid() != box_owner) _exit(1);
}

// Xlib's own handler of X errors ends the process, and SDL leaves it in place
// while it loads OpenGL for a window: an X server that offers GLX to a client
// with no OpenGL driver of its own refuses SDL's trial context there. While
// the window is made, an error is reported and left to what follows: the
// device that cannot draw into the window says so, as the show does.
int report_x_error(Display* display, XErrorEvent* error) {
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    say("sdl", MessageLevel::Warning, "the X server refused a request of the window's set-up (%s; request %d.%d).",
        text, error->request_code, error->minor_code);
    return 0;
}

// Makes the window with X errors reported instead of fatal, and waits for
// the X server's answers to what that asked for before Xlib's handler is back.
SDL_Window* create_window_reporting_x_errors(const char* title, int x, int y, int width, int height,
                                             std::uint32_t flags) {
    const XErrorHandler previous = XSetErrorHandler(report_x_error);
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
    XSetErrorHandler(previous);
    return window;
}

// Blocks of megabytes come and go while the show starts (the decoded
// pictures, the JPEG decoder's buffers), and OpenGL takes as much again for
// the textures and the frame. glibc hands a block that large back to the
// system when it is freed, and every page of a new one costs a fault when it
// is first written: kept in the heap instead, a freed block is used again.
void keep_freed_blocks() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace

bool sdl_video_available() {
    static bool reported = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (reported) return false;
    const char* reason = nullptr;
    leave_out_unreachable_wayland();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
    } else if (is_invisible_driver_nobody_asked_for()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        reason = "no X11 or Wayland display";
    } else {
        return true;
    }
    reported = true;
    say("sdl", MessageLevel::Error, "no display could be opened (%s).", reason);
    say("sdl", MessageLevel::Hint, "run the show in a desktop session, or render it offline with veltrane-capture.");
    return false;
}

SdlHost::SdlHost(SdlWindowSetup setup) : setup_(setup) { keep_freed_blocks(); }

SdlHost::~SdlHost() { end_of_process(0); }

void SdlHost::create_window(const char* title, int x, int y, int width, int height) {
    if (window_ || !sdl_video_available()) return;
    if (setup_.prepare) setup_.prepare();
    window_ = create_window_reporting_x_errors(title, x, y, width, height,
                                               setup_.flags | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (!window_) say("sdl", MessageLevel::Error, "the window could not be created (%s).", SDL_GetError());
}

// Hidden rather than destroyed: the OpenGL context made on it is released
// after the window, with the device, and must stay current until then.
void SdlHost::destroy_window() {
    if (window_) SDL_HideWindow(window_);
    window_destroyed_ = true;
}

void SdlHost::end_of_process(unsigned) {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (SDL_WasInit(0)) SDL_Quit();
}

bool SdlHost::show_window() {
    if (!window_) return false;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    return true;
}

namespace {

void key_pressed(const SDL_Keysym& key, std::vector<HostEvent>& events) {
    if (key.sym == SDLK_ESCAPE) events.push_back(HostEvent::EscapePressed);
    if (key.sym == SDLK_F11) events.push_back(HostEvent::F11Pressed);
    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT))
        events.push_back(HostEvent::AltReturnPressed);
}

}  // namespace

void SdlHost::poll_events(std::vector<HostEvent>& events) {
    if (stop_signal_received()) events.push_back(HostEvent::CloseRequested);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: events.push_back(HostEvent::CloseRequested); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_FOCUS_GAINED: events.push_back(HostEvent::Activated); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: events.push_back(HostEvent::Deactivated); break;
            case SDL_WINDOWEVENT_CLOSE: events.push_back(HostEvent::CloseRequested); break;
            }
            break;
        case SDL_KEYDOWN:
            if (!event.key.repeat) key_pressed(event.key.keysym, events);
            break;
        }
    }
}

void SdlHost::set_cursor_visible(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::message_box(const char* text, const char* caption) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // A signal ends the process as closing the box would have: a box shown
    // once the window is gone is the last word of a failed start-up.
    EndProcessOnStopSignal end_on_signal(window_destroyed_ ? 1 : 0);
    static const bool watching_box_children = pthread_atfork(nullptr, nullptr, end_with_box_owner) == 0;
    box_owner = watching_box_children ? getpid() : 0;
    const BoxFocus keyboard_to_the_box(caption, window_);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr);
    box_owner = 0;
}

std::int64_t SdlHost::performance_counter() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

std::int64_t SdlHost::performance_frequency() { return static_cast<std::int64_t>(SDL_GetPerformanceFrequency()); }

bool SdlHost::window_rect(HostRect& rect) {
    if (!window_) return false;
    SDL_GetWindowPosition(window_, &rect.x, &rect.y);
    SDL_GetWindowSize(window_, &rect.width, &rect.height);
    return true;
}

bool SdlHost::screen_rect(HostRect& rect) {
    SDL_Rect bounds;
    if (!window_ || SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) != 0) return false;
    rect = {bounds.x, bounds.y, bounds.w, bounds.h};
    return true;
}

// Out of full screen first: SDL changes neither the border nor the size of a
// full-screen window.
void SdlHost::place_window(const HostRect& rect, WindowFrame frame) {
    if (!window_) return;
    SDL_SetWindowFullscreen(window_, 0);
    const SDL_bool framed = frame == WindowFrame::Framed ? SDL_TRUE : SDL_FALSE;
    SDL_SetWindowBordered(window_, framed);
    SDL_SetWindowResizable(window_, framed);
    if (frame == WindowFrame::CoveringScreen) {
        sdl_cover_display(window_);
        return;
    }
    SDL_SetWindowSize(window_, rect.width, rect.height);
    SDL_SetWindowPosition(window_, rect.x, rect.y);
}

// A window manager gives a fullscreen window the whole display; without one
// the request changes nothing but what SDL believes the window's size to be.
// Placing the window over the display first makes both cases cover it.
void sdl_cover_display(SDL_Window* window) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds) == 0) {
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}
