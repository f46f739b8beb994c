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
    // Called as the process ends with the status given, after everything has
    // been released.
    virtual void end_of_process(unsigned /*exit_code*/) {}
};

// The installed host (platform/install.h); ends the process with a message
// when there is none.
Host& current_host();
