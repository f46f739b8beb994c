// SPDX-License-Identifier: Zlib
#include "app/show_arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/version.h"

namespace {

// Only what holds on the system the program was built for: Windows sends no
// such signals, and its sound does not go through SDL.
constexpr char kUsage[] =
    "usage: veltrane [--window] [--mute] [--sharp | --original]\n"
    "       veltrane --help | --version\n"
    "\n"
#ifdef _WIN32
    "Veltrane takes the screen and plays its music until Escape (ten seconds of\n"
    "closing picture and fading music), a window close or switching away.\n"
    "Without a sound device it says so in a box before it starts, then runs\n"
    "silent.\n"
#else
    "Veltrane takes the screen and plays its music until Escape (ten seconds of\n"
    "closing picture and fading music), a window close, switching away, or\n"
    "SIGINT, SIGTERM or SIGHUP (these three end it at once, as a close does).\n"
#endif
    "\n"
    "  --window       show it in a window instead, 1024x768 to begin with, on any\n"
    "                 screen; Alt+Enter or F11 switches between the window and the\n"
    "                 whole screen the window is on. Switching away from the\n"
    "                 window does not end the show.\n"
    "  --mute         run it without its music, and so without the box that says\n"
    "                 when there is no sound device\n"
#ifdef _WIN32
    "  --sharp        in a window, draw the frame at the size it is shown at, also\n"
    "                 where Direct3D draws in software (WARP, or Wine on Mesa's\n"
    "                 llvmpipe), which then costs about twice the time at\n"
    "                 1440x1080 and six times at 2880x2160; with graphics hardware\n"
    "                 it is the default (full screen the frame is the display\n"
    "                 mode's, 1024x768)\n"
    "  --original     in a window, draw the frame at its own 1024x768 and scale it,\n"
    "                 as where Direct3D draws in software by default\n"
#else
    "  --sharp        draw the frame at the size it is shown at, also where OpenGL\n"
    "                 draws in software (Mesa's llvmpipe), which then costs about\n"
    "                 twice the time at 1440x1080 and six times at 2880x2160; with\n"
    "                 graphics hardware it is the default\n"
    "  --original     draw the frame at its own 1024x768 and scale it to the\n"
    "                 screen, as where OpenGL draws in software by default\n"
#endif
    "  -h, --help     this text\n"
    "  --version      the version, the commit it was built from and the licence\n"
    "\n"
    "veltrane-capture renders the show offline to PNG frames, a WAV file or a video.\n";

// The whole string must match: --win or --window=1 equals no option and ends up refused as
// unknown.
bool is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

// 0 when what was printed reached standard output; otherwise 1, said on
// stderr (a full disk, a closed pipe).
int output_status() {
    // The text may still sit in stdio's buffer, so the flush forces the write and lets a full disk
    // show up here. ferror covers a write that failed earlier, while the text was being printed,
    // after which the flush alone could succeed.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "veltrane: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

// Reads the arguments from left to right, and the first one that settles the outcome returns at
// once. So --help --bogus prints the help and gives 0, or 1 if the write fails, while --bogus
// --help gives 2. On a refusal, settings may already hold the options read before it.
int answer_show_arguments(int argc, char** argv, ShowSettings& settings) {
    // Starting from fresh defaults drops whatever the caller's settings held before. The hint is
    // switched on here because it names --window, an option this command line accepts.
    settings = ShowSettings{.window_hint = true};
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (is(argument, "--window")) {
            settings.window = true;
        } else if (is(argument, "--mute")) {
            settings.mute = true;
        } else if (is(argument, "--sharp") || is(argument, "--original")) {
            const SharpDrawing asked = is(argument, "--sharp") ? SharpDrawing::always : SharpDrawing::never;
            // on_hardware doubles as "neither option given yet", since neither option sets it.
            // With --sharp --sharp the second finds always equal to always and passes; with
            // --sharp --original it finds always against never and is refused.
            if (settings.sharp != SharpDrawing::on_hardware && settings.sharp != asked) {
                std::fputs("veltrane: --sharp and --original ask for opposite things; give one of them\n", stderr);
                return 2;
            }
            settings.sharp = asked;
        } else if (is(argument, "--help") || is(argument, "-h")) {
            std::fputs(kUsage, stdout);
            // Either result, 0 or 1, is non-negative, so main returns it before it creates a
            // player or a window.
            return output_status();
        } else if (is(argument, "--version")) {
            // No library the show links makes it, as a whole, a work under
            // another licence than Veltrane's own.
            std::printf("veltrane %s\nLicence: Zlib\n", kVeltraneVersion);
            return output_status();
        } else {
            // An empty argument has the terminating zero as its first character, so it takes the
            // second message; a lone - takes the first.
            if (argument[0] == '-')
                std::fprintf(stderr, "veltrane: unknown option %s\n", argument);
            else
                std::fprintf(stderr, "veltrane: the show takes only options (got %s)\n", argument);
            // A refusal prints its usage on stderr, unlike --help, so standard output stays empty.
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // Negative, so it can't be confused with the exit statuses 0, 1 and 2; main tests for status
    // >= 0.
    return -1;
}
