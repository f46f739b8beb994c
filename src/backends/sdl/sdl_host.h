// SPDX-License-Identifier: Zlib
// The SDL host: the show's real window, events, cursor, boxes and counter.
#pragma once

#include <cstdint>

#include "platform/host.h"

struct SDL_Window;

// How the host makes its window for what will draw into it: the SDL window
// flags that needs, and what to set before the window is made (the
// attributes an OpenGL context asks for, say).
struct SdlWindowSetup {
    std::uint32_t flags = 0;
    void (*prepare)() = nullptr;
};

class SdlHost : public Host {
public:
    // Also sets how the C library keeps freed memory, for the whole process.
    explicit SdlHost(SdlWindowSetup setup);
    ~SdlHost() override;

    void create_window(const char* title, int x, int y, int width, int height) override;
    void destroy_window() override;
    bool show_window() override;
    void poll_events(std::vector<HostEvent>& events) override;
    void set_cursor_visible(bool visible) override;
    void message_box(const char* text, const char* caption) override;
    std::int64_t performance_counter() override;
    std::int64_t performance_frequency() override;
    void end_of_process(unsigned exit_code) override;
    bool window_rect(HostRect& rect) override;
    bool screen_rect(HostRect& rect) override;
    void place_window(const HostRect& rect, WindowFrame frame) override;

    SDL_Window* window() const { return window_; }

private:
    SdlWindowSetup setup_;
    SDL_Window* window_ = nullptr;
    bool window_destroyed_ = false;
};

// Makes the window cover the display it is on, with or without a window
// manager.
void sdl_cover_display(SDL_Window* window);

// Brings up SDL's video subsystem once; false (with SDL's reason on stderr)
// when there is no display to open.
bool sdl_video_available();
