// SPDX-License-Identifier: Zlib
// The keyboard for a message box, as Windows gives it.
#pragma once

#include <latch>
#include <string>
#include <thread>

struct SDL_Window;
struct _XDisplay;

// While it lives, a box named `caption` takes the keyboard as soon as it is
// on the screen; when it goes, the window the box was shown over has the
// keyboard again.
//
// SDL's X11 driver shows a box in a process of its own. A window manager
// gives the box the keyboard, but without one nobody does: Return and Escape
// went to the show's window, which was waiting for the box. And a box that
// had the keyboard leaves it to nobody when it goes, which the show would
// take for switching away from it.
class BoxFocus {
public:
    BoxFocus(const char* caption, SDL_Window* window);
    ~BoxFocus();
    BoxFocus(const BoxFocus&) = delete;
    BoxFocus& operator=(const BoxFocus&) = delete;

private:
    void give_box_the_keyboard(const std::string& caption);

    SDL_Window* window_;
    _XDisplay* display_ = nullptr;  // a connection of its own, null when there is no X server
    int stop_[2] = {-1, -1};        // a pipe, its writing end closed when the box has gone
    std::latch watching_{1};        // counted down once the watcher holds the lock a fork waits for
    std::thread watcher_;
};
