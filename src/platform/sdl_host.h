// The SDL host: the show's real window, events, cursor, boxes and counter.
#pragma once

#include "platform/host.h"

struct SDL_Window;

class SdlHost : public Host {
public:
    ~SdlHost() override;

    void create_window(const char* title, int x, int y, int width, int height) override;
    void destroy_window() override;
    bool show_window() override;
    void poll_events(std::vector<HostEvent>& events) override;
    void set_cursor_visible(bool visible) override;
    void message_box(const char* text, const char* caption) override;
    std::int64_t performance_counter() override;
    std::int64_t performance_frequency() override;
    void end_of_process() override;

    SDL_Window* window() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    bool window_destroyed_ = false;
};

// Brings up SDL's video subsystem once; false (with SDL's reason on stderr)
// when there is no display to open.
bool sdl_video_available();

// The window of the installed host when it is an SDL host, else null.
SDL_Window* sdl_host_window();
