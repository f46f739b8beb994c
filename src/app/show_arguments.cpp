#include "app/show_arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/version.h"

namespace {

// Only what holds on the system the program was built for: Windows sends no
// such signals, and its sound does not go through SDL.
constexpr char kUsage[] =
    "usage: veltrane [--help | --version]\n"
    "\n"
#ifdef _WIN32
    "Veltrane takes the screen and plays its music until Escape (ten seconds of\n"
    "closing picture and fading music), a window close or switching away.\n"
    "\n"
    "Without a sound device it says so in a box before it starts, then runs\n"
    "silent. veltrane-capture renders the show offline to PNG frames, a WAV\n"
    "file or a video.\n";
#else
    "Veltrane takes the screen and plays its music until Escape (ten seconds of\n"
    "closing picture and fading music), a window close, switching away, or\n"
    "SIGINT, SIGTERM or SIGHUP (these three end it at once, as a close does).\n"
    "\n"
    "Without a sound device it says so in a box before it starts; run it with\n"
    "SDL_AUDIODRIVER=dummy to go on silently without the box. veltrane-capture\n"
    "renders the show offline to PNG frames, a WAV file or a video.\n";
#endif

// 0 when what was printed reached standard output; otherwise 1, said on
// stderr (a full disk, a closed pipe).
int output_status() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "veltrane: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

int answer_show_arguments(int argc, char** argv) {
    if (argc <= 1) return -1;
    const char* argument = argv[1];
    if (argc == 2 && (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return output_status();
    }
    if (argc == 2 && std::strcmp(argument, "--version") == 0) {
        std::printf("veltrane %s\n", kVeltraneVersion);
        return output_status();
    }
    if (argument[0] == '-')
        std::fprintf(stderr, "veltrane: unknown option %s\n", argument);
    else
        std::fprintf(stderr, "veltrane: the show takes no arguments (got %s)\n", argument);
    std::fputs(kUsage, stderr);
    return 2;
}
