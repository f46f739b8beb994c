// The capture on our own Win32 and Direct3D 8: the SDL host on SDL's offscreen
// driver, OpenGL drawing into a framebuffer nobody sees.
#include <SDL2/SDL.h>

#include "app/shell.h"
#include "backends/gl/gl_d3d8.h"
#include "backends/sdl/sdl_gl.h"
#include "backends/sdl/sdl_host.h"
#include "capture_system.h"
#include "platform/install.h"
#include "platform/process_exit.h"

namespace {

// The SDL host with the script's counter and events. Of SDL's own events only
// what happens to the window reaches the show (see capture_script.h); boxes
// are not shown.
class CaptureHost final : public SdlHost {
public:
    explicit CaptureHost(CaptureScript& script) : SdlHost(sdl_gl_window_setup()), script_(script) {}

    // Called by the message loop when its queue is empty.
    void poll_events(std::vector<HostEvent>& events) override {
        std::vector<HostEvent> from_sdl;
        SdlHost::poll_events(from_sdl);
        for (HostEvent event : from_sdl)
            if (event == HostEvent::Activated || event == HostEvent::Deactivated) events.push_back(event);
        switch (script_.next()) {
        case CaptureScript::Step::PressEscape: events.push_back(HostEvent::EscapePressed); break;
        case CaptureScript::Step::Close: events.push_back(HostEvent::CloseRequested); break;
        case CaptureScript::Step::NextFrame: break;
        }
    }

    void message_box(const char*, const char*) override {}
    std::int64_t performance_counter() override { return script_.counter(); }
    std::int64_t performance_frequency() override { return script_.frequency(); }

private:
    CaptureScript& script_;
};

}  // namespace

int run_captured_show(CaptureScript& script, Player& player, const FrameHook& on_frame) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    CaptureHost host(script);
    SdlGlWindows windows(host);
    const InstalledPlatform platform(
        {.host = &host, .direct3d = gl_direct3d_factory(windows, on_frame), .player = &player});
    return run_to_exit_process(program_entry);
}
