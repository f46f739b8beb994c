// SPDX-License-Identifier: Zlib
#include "fake_host.h"

namespace {

// Stands in for the machine beneath the shell, keeping the window's place, a counter and a log of
// calls as text. Creating or placing the window changes the same rectangle that window_rect()
// reports. Time moves only in poll_events(), which either hands over the events due or begins a
// frame. Places are logged in the form "0,0 1920x1080".
std::string place_text(const HostRect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

const char* frame_name(WindowFrame frame) {
    switch (frame) {
    case WindowFrame::Borderless: return "borderless";
    case WindowFrame::Framed: return "framed";
    case WindowFrame::CoveringScreen: return "covering the screen";
    }
    return "?";
}

}  // namespace

void FakeHost::create_window(const char* title, int x, int y, int width, int height) {
    window = {x, y, width, height};
    log.push_back("create_window " + std::string(title) + " " + place_text(window));
}

void FakeHost::destroy_window() { log.push_back("destroy_window"); }

bool FakeHost::show_window() {
    log.push_back("show_window");
    return activates_on_show;
}

void FakeHost::poll_events(std::vector<HostEvent>& events) {
    // Events wait under the number of the frame about to begin, 0 at first.
    auto [first, last] = scheduled.equal_range(frames_started);
    if (first != last) {
        for (auto it = first; it != last; ++it) events.push_back(it->second);
        // Without this the same events would come again on each call and the frame would never
        // begin.
        scheduled.erase(first, last);
        return;
    }
    // The default step is 65536 counts. frame_step is given the number of the frame now beginning,
    // before it is counted.
    counter += frame_step ? frame_step(frames_started) : kFrequency / 60;
    ++frames_started;
}

void FakeHost::set_cursor_visible(bool visible) { log.push_back(visible ? "cursor shown" : "cursor hidden"); }

void FakeHost::message_box(const char* text, const char* caption) {
    log.push_back("message_box " + std::string(caption) + ": " + text);
}

bool FakeHost::window_rect(HostRect& rect) {
    rect = window;
    return true;
}

bool FakeHost::screen_rect(HostRect& rect) {
    rect = screen;
    return true;
}

void FakeHost::place_window(const HostRect& rect, WindowFrame frame) {
    window = rect;
    log.push_back("place_window " + place_text(rect) + " " + frame_name(frame));
}
