#include "fake_host.h"

void FakeHost::create_window(const char* title, int x, int y, int width, int height) {
    log.push_back("create_window " + std::string(title) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                  std::to_string(width) + "x" + std::to_string(height));
}

void FakeHost::destroy_window() { log.push_back("destroy_window"); }

bool FakeHost::show_window() {
    log.push_back("show_window");
    return activates_on_show;
}

void FakeHost::poll_events(std::vector<HostEvent>& events) {
    auto [first, last] = scheduled.equal_range(frames_started);
    if (first != last) {
        for (auto it = first; it != last; ++it) events.push_back(it->second);
        scheduled.erase(first, last);
        return;
    }
    counter += frame_step ? frame_step(frames_started) : kFrequency / 60;
    ++frames_started;
}

void FakeHost::set_cursor_visible(bool visible) { log.push_back(visible ? "cursor shown" : "cursor hidden"); }

void FakeHost::message_box(const char* text, const char* caption) {
    log.push_back("message_box " + std::string(caption) + ": " + text);
}
