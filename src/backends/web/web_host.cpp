// SPDX-License-Identifier: Zlib
#include "backends/web/web_host.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>

namespace {

// Microseconds: performance.now() is a double in milliseconds, at best a few
// microseconds fine.
constexpr std::int64_t kCounterFrequency = 1000000;

WebHost& host_of(void* user_data) { return *static_cast<WebHost*>(user_data); }

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void* user_data) {
    if (std::strcmp(event->key, "Escape") != 0) return EM_FALSE;
    host_of(user_data).pending.push_back(HostEvent::EscapePressed);
    return EM_TRUE;
}

// A hidden page is the desktop's "switched away".
EM_BOOL on_visibility_change(int, const EmscriptenVisibilityChangeEvent* event, void* user_data) {
    if (event->hidden) host_of(user_data).pending.push_back(HostEvent::Deactivated);
    return EM_FALSE;
}

// Escape in fullscreen is the browser's before it is the page's: where the
// keyboard lock is missing it only leaves fullscreen. So leaving fullscreen
// counts as Escape, which changes nothing once the closing sequence runs.
EM_BOOL on_fullscreen_change(int, const EmscriptenFullscreenChangeEvent* event, void* user_data) {
    WebHost& host = host_of(user_data);
    if (host.fullscreen && !event->isFullscreen) host.pending.push_back(HostEvent::EscapePressed);
    host.fullscreen = event->isFullscreen;
    return EM_FALSE;
}

void listen(WebHost* host) {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, host, EM_TRUE, host ? on_key_down : nullptr);
    emscripten_set_visibilitychange_callback(host, EM_FALSE, host ? on_visibility_change : nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, host, EM_FALSE,
                                             host ? on_fullscreen_change : nullptr);
}

}  // namespace

// The canvas keeps the size the page gives it: what draws in it sizes its
// drawing buffer.
void WebHost::create_window(const char* title, int, int, int, int) {
    pending.clear();
    EmscriptenFullscreenChangeEvent status{};
    fullscreen = emscripten_get_fullscreen_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.isFullscreen;
    emscripten_set_window_title(title);
    listen(this);
}

void WebHost::destroy_window() {
    listen(nullptr);
    pending.clear();
}

bool WebHost::show_window() {
    EmscriptenVisibilityChangeEvent status{};
    return emscripten_get_visibility_status(&status) != EMSCRIPTEN_RESULT_SUCCESS || !status.hidden;
}

void WebHost::poll_events(std::vector<HostEvent>& events) {
    events.insert(events.end(), pending.begin(), pending.end());
    pending.clear();
}

void WebHost::set_cursor_visible(bool visible) {
    EM_ASM({ document.body.style.cursor = $0 ? "" : "none"; }, visible);
}

void WebHost::message_box(const char* text, const char* caption) {
    EM_ASM(
        {
            if (Module.veltraneMessage) Module.veltraneMessage(UTF8ToString($0), UTF8ToString($1));
        },
        text, caption);
}

SharpDrawing page_sharp_drawing() {
    const int asked = EM_ASM_INT({
        const search = new URLSearchParams(location.search);
        return search.has("sharp") ? 1 : search.has("original") ? 2 : 0;
    });
    return asked == 1 ? SharpDrawing::always : asked == 2 ? SharpDrawing::never : SharpDrawing::on_hardware;
}

std::int64_t WebHost::performance_counter() { return std::llrint(emscripten_get_now() * 1000.0); }

std::int64_t WebHost::performance_frequency() { return kCounterFrequency; }

void WebHost::end_of_process(unsigned exit_code) {
    EM_ASM(
        {
            if (Module.veltraneEnded) Module.veltraneEnded($0);
        },
        exit_code);
    emscripten_unwind_to_js_event_loop();
}
