// SPDX-License-Identifier: Zlib
// What our Win32 stand-in needs from the machine it runs on. Each entry point
// installs one (platform/install.h): the show and the capture tool an SDL
// host, the tests fakes.
#pragma once

#include <cstdint>
#include <vector>

enum class HostEvent {
    Activated,       // window shown or focus gained
    Deactivated,     // focus lost
    CloseRequested,  // window close button, or the process asked to quit
    EscapePressed,
    AltReturnPressed,
    F11Pressed,
};

// A rectangle of the desktop, in pixels; the origin is its top-left corner.
struct HostRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const HostRect&) const = default;
};

// How a window shows on the desktop.
enum class WindowFrame {
    Borderless,      // as it is made
    Framed,          // a frame a person can move it by, resize and close it with
    CoveringScreen,  // borderless over the whole of its screen, as a full-screen window
};

class Host {
public:
    virtual ~Host() = default;

    virtual void create_window(const char* title, int x, int y, int width, int height) = 0;
    // The window leaves the screen; what draws into it may outlive it until
    // the end of the process.
    virtual void destroy_window() = 0;
    // Shows the window; true when that makes it the active application.
    virtual bool show_window() = 0;
    // Appends what happened since the last call.
    virtual void poll_events(std::vector<HostEvent>& events) = 0;
    virtual void set_cursor_visible(bool visible) = 0;
    // The text has already gone to stderr; a host may also show it in a box.
    virtual void message_box(const char* text, const char* caption) = 0;
    virtual std::int64_t performance_counter() = 0;
    virtual std::int64_t performance_frequency() = 0;
    // The window's drawable area on the desktop, without what a window
    // manager draws around it, and the screen it is on. False when there is
    // no such thing to ask (the host has no window, or no screen).
    virtual bool window_rect(HostRect&) { return false; }
    virtual bool screen_rect(HostRect&) { return false; }
    // Frames the window and gives its drawable area that place.
    virtual void place_window(const HostRect&, WindowFrame) {}
    // Called as the process ends with the status given, after everything has
    // been released.
    virtual void end_of_process(unsigned /*exit_code*/) {}
};

// The installed host (platform/install.h); ends the process with a message
// when there is none.
Host& current_host();
