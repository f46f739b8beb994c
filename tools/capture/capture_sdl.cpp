// The capture on our own Win32 and Direct3D 8: the SDL host on SDL's offscreen
// driver, OpenGL drawing into a framebuffer nobody sees.
#include <SDL2/SDL.h>

#include "app/shell.h"
#include "capture_system.h"
#include "backends/gl/gl_d3d8.h"
#include "platform/process_exit.h"
#include "backends/sdl/sdl_host.h"
#include "backends/stop_signals.h"

namespace {

// The SDL host with the script's counter and events; offscreen windows
// report nothing the show needs, and boxes are not shown.
class CaptureHost final : public SdlHost {
public:
    explicit CaptureHost(CaptureScript& script) : SdlHost(gl_window_setup()), script_(script) {}

    // Called by the message loop when its queue is empty.
    void poll_events(std::vector<HostEvent>& events) override {
        std::vector<HostEvent> ignored;
        SdlHost::poll_events(ignored);
        if (const int signal = stop_signal_received()) script_.interrupt(signal);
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

int run_captured_show(CaptureScript& script, const FrameHook& on_frame) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    CaptureHost host(script);
    host_install(&host);
    d3d8_install_factory(gl_direct3d_factory(host));
    gl_set_present_hook(on_frame);
    const int status = run_to_exit_process(program_entry);
    gl_set_present_hook(nullptr);
    d3d8_install_factory(nullptr);
    host_install(nullptr);
    return status;
}
