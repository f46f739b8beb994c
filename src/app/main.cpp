// SPDX-License-Identifier: Zlib
// The show's entry point: it chooses what the show runs on, then runs it.
#include "app/shell.h"
#include "app/show_arguments.h"
#include "platform/install.h"
#include "platform/process_exit.h"

#ifdef _WIN32

#include "backends/windows/waveout_output.h"
#include "backends/windows/windows_direct3d.h"
#include "backends/xmp/xmp_player.h"

// Windows itself is the host, and its Direct3D draws behind our wrapper;
// libxmp plays on the default wave-out device.
int main(int argc, char** argv) {
    if (const int status = answer_show_arguments(argc, argv, show_settings); status >= 0) return status;
    WaveOutOutput sound_card;
    XmpPlayer player(sound_card);
    const InstalledPlatform platform(
        {.direct3d = windows_direct3d_factory({.sharp = show_settings.sharp}), .player = &player});
    return run_to_exit_process(program_entry);
}

#else

#include "backends/gl/gl_d3d8.h"
#include "backends/sdl/sdl_audio_output.h"
#include "backends/sdl/sdl_gl.h"
#include "backends/sdl/sdl_host.h"
#include "backends/stop_signals.h"
#include "backends/xmp/xmp_player.h"

// An SDL window drawn with OpenGL, and libxmp playing on SDL's sound output.
int main(int argc, char** argv) {
    if (const int status = answer_show_arguments(argc, argv, show_settings); status >= 0) return status;
    stop_signals_install();
    SdlHost host(sdl_gl_window_setup());
    SdlGlWindows windows(host);
    SdlAudioOutput sound_card;
    XmpPlayer player(sound_card);
    const InstalledPlatform platform({.host = &host,
                                      .direct3d = gl_direct3d_factory(windows, {}, {.sharp = show_settings.sharp}),
                                      .player = &player});
    return run_to_exit_process(program_entry);
}

#endif
