// SPDX-License-Identifier: Zlib
#include "backends/sdl/box_focus.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// The watcher asks about other clients' windows, which may be gone by the
// time it asks; Xlib's own handler would end the process over that. Its
// errors are ignored, anyone else's go where they went before. (The show's
// own thread makes no X call while it waits for the box.)
Display* watching_display = nullptr;
XErrorHandler previous_error_handler = nullptr;

int ignore_watcher_errors(Display* display, XErrorEvent* error) {
    if (display == watching_display) return 0;
    return previous_error_handler ? previous_error_handler(display, error) : 0;
}

// SDL names its boxes in UTF-8, which XFetchName does not read.
bool is_named(Display* display, Window window, const std::string& name) {
    XTextProperty window_name{};
    if (!XGetWMName(display, window, &window_name) || !window_name.value) return false;
    const bool same = window_name.format == 8 &&
                      name == std::string(reinterpret_cast<const char*>(window_name.value), window_name.nitems);
    XFree(window_name.value);
    return same;
}

// SDL shows the box in a process it forks, and that process keeps for good
// every lock another thread held at the fork: Xlib's, and in a sanitizer
// build the allocator's, which this compiler's AddressSanitizer does not take
// around a fork (the box's process then waited on it for ever, and no box
// came). The watcher holds this except while it waits for the X server, and
// a fork takes it first.
std::mutex watcher_busy;

void take_watcher_busy() { watcher_busy.lock(); }
void give_back_watcher_busy() { watcher_busy.unlock(); }

// Waits for the next event; false once the stop pipe is closed. Lets the
// watcher's lock go only for the wait itself.
bool wait_for_event(Display* display, int stop, std::unique_lock<std::mutex>& busy) {
    while (!XPending(display)) {
        pollfd waiting[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop, POLLIN, 0}};
        busy.unlock();
        const int ready = poll(waiting, 2, -1);
        const int poll_error = errno;
        busy.lock();
        if (ready < 0 && poll_error != EINTR) return false;
        if (waiting[1].revents) return false;
    }
    return true;
}

}  // namespace

// What is mapped on the screen is watched from before the box is made, so
// the box cannot be missed.
BoxFocus::BoxFocus(const char* caption, SDL_Window* window) : window_(window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0 || pipe(stop_) != 0) return;
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    watching_display = display_;
    previous_error_handler = XSetErrorHandler(ignore_watcher_errors);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    [[maybe_unused]] static const int forks_wait_for_watcher =
        pthread_atfork(take_watcher_busy, give_back_watcher_busy, give_back_watcher_busy);
    watcher_ = std::thread(&BoxFocus::give_box_the_keyboard, this, std::string(caption));
    // Not before the watcher holds its lock: a new thread's own start-up
    // allocates too.
    watching_.wait();
}

BoxFocus::~BoxFocus() {
    if (stop_[1] >= 0) close(stop_[1]);
    if (watcher_.joinable()) watcher_.join();
    if (stop_[0] >= 0) close(stop_[0]);
    if (display_) {
        XSetErrorHandler(previous_error_handler);
        watching_display = nullptr;
        XCloseDisplay(display_);
    }

    // Back to the window, and the X server's word that it is there, before
    // the show looks at its events again.
    if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN)) return;
    SDL_SetWindowInputFocus(window_);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) XSync(info.info.x11.display, False);
}

void BoxFocus::give_box_the_keyboard(const std::string& caption) {
    std::unique_lock<std::mutex> busy(watcher_busy);
    watching_.count_down();
    while (wait_for_event(display_, stop_[0], busy)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != MapNotify || !is_named(display_, event.xmap.window, caption)) continue;
        XSetInputFocus(display_, event.xmap.window, RevertToParent, CurrentTime);
        XSync(display_, False);
        return;
    }
}
