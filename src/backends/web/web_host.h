// SPDX-License-Identifier: Zlib
// The browser host: the page's canvas as the window, the page's keys and
// visibility as its events, the page's own text in place of message boxes.
// The page (page.html) starts the show on the viewer's gesture and drives
// its loop; what it needs from the host is called through Module.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/frame_scale.h"
#include "platform/host.h"

// The page's canvas, which stands for the show's window.
constexpr char kCanvasSelector[] = "#canvas";

// What the page's address asks of the frame's sharpness: veltrane.html?sharp
// draws it at the size it is shown at, veltrane.html?original at its own
// 1024×768; without either, the renderer decides.
SharpDrawing page_sharp_drawing();

class WebHost : public Host {
public:
    void create_window(const char* title, int x, int y, int width, int height) override;
    void destroy_window() override;
    // True unless the page is hidden: the viewer's gesture has just started the show.
    bool show_window() override;
    void poll_events(std::vector<HostEvent>& events) override;
    void set_cursor_visible(bool visible) override;
    void message_box(const char* text, const char* caption) override;
    std::int64_t performance_counter() override;
    std::int64_t performance_frequency() override;
    // Tells the page that the show has ended, and with what status, then
    // returns to the browser's event loop without unwinding the C++ stack
    // (this build catches no exceptions); the page restores the stack
    // pointer.
    [[noreturn]] void end_of_process(unsigned exit_code) override;

    // What the page's events became, until the next poll.
    std::vector<HostEvent> pending;
    bool fullscreen = false;
};
