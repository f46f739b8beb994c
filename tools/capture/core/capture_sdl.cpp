// SPDX-License-Identifier: Zlib
// The capture on our own Win32 and Direct3D 8: the SDL host on SDL's offscreen
// driver, OpenGL drawing into a framebuffer nobody sees.
#include <SDL2/SDL.h>

#include "app/shell.h"
#include "backends/gl/gl_d3d8.h"
#include "backends/sdl/sdl_gl.h"
#include "backends/sdl/sdl_host.h"
#include "core/capture_system.h"
#include "core/scripted_host.h"
#include "platform/install.h"
#include "platform/process_exit.h"

int run_captured_show(CaptureScript& script, Player& player, const FrameHook& on_frame, const CaptureSize& frame,
                      FrameDrawing drawing) {
    // Offscreen whatever SDL_VIDEODRIVER says: the capture needs no display.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    ScriptedHost<SdlHost> host(script, sdl_gl_window_setup());
    SdlGlWindows windows(host);
    const GlDrawing gl_drawing{.width = frame.width,
                               .height = frame.height,
                               .frames = drawing == FrameDrawing::Drawn ? GlFrames::Drawn : GlFrames::Nothing};
    const InstalledPlatform platform(
        {.host = &host, .direct3d = gl_direct3d_factory(windows, on_frame, gl_drawing), .player = &player});
    return run_to_exit_process(program_entry);
}

bool program_arguments(int argc, char** argv, std::vector<std::string>& arguments, std::string&) {
    arguments.assign(argv + 1, argv + argc);
    return true;
}
