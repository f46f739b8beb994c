// SPDX-License-Identifier: Zlib
// A host for the shell's tests: a counter the test moves, events the test
// schedules by frame, and a log of the calls that reach the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host.h"

class FakeHost final : public Host {
public:
    static constexpr std::int64_t kFrequency = 65536 * 60;

    // Delivers the event when the message loop finds its queue empty before
    // the given frame would begin.
    void at_frame(long frame, HostEvent event) { scheduled.emplace(frame, event); }
    // Counts the counter moves before each frame; one 60th of a second unless set.
    std::function<std::int64_t(long frame)> frame_step;
    bool activates_on_show = true;

    std::multimap<long, HostEvent> scheduled;
    std::vector<std::string> log;
    std::int64_t counter = 0;
    long frames_started = 0;
    // The window's drawable area as made and placed (a test may move it, as
    // a person would), and the screen it is on.
    HostRect window;
    HostRect screen{0, 0, 1920, 1080};

    void create_window(const char* title, int x, int y, int width, int height) override;
    void destroy_window() override;
    bool show_window() override;
    void poll_events(std::vector<HostEvent>& events) override;
    void set_cursor_visible(bool visible) override;
    void message_box(const char* text, const char* caption) override;
    std::int64_t performance_counter() override { return counter; }
    std::int64_t performance_frequency() override { return kFrequency; }
    bool window_rect(HostRect& rect) override;
    bool screen_rect(HostRect& rect) override;
    void place_window(const HostRect& rect, WindowFrame frame) override;
};
