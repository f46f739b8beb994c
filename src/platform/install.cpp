// SPDX-License-Identifier: Zlib
#include "platform/install.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// Keeps the one set of implementations that the whole process runs on. InstalledPlatform writes
// into it and restores it, while say, Direct3DCreate8 and the current_ functions read it at each
// call. A missing host or player aborts, a missing Direct3D factory gives null, and a missing sink
// falls back to stderr.
Platform installed;

[[noreturn]] void missing(const char* what) {
    std::fprintf(stderr, "veltrane: no %s was installed before the show needed one.\n", what);
    std::abort();
}

}  // namespace

// The whole set is saved before anything is replaced, so nested installations must end in reverse
// order for each to restore the right one.
InstalledPlatform::InstalledPlatform(Platform platform) : previous_(installed) {
#ifndef _WIN32
    if (platform.host) installed.host = platform.host;
#endif
    if (platform.direct3d) installed.direct3d = std::move(platform.direct3d);
    if (platform.player) installed.player = platform.player;
    if (platform.messages) installed.messages = std::move(platform.messages);
}

InstalledPlatform::~InstalledPlatform() { installed = std::move(previous_); }

void say_on_stderr(const char*, MessageLevel, const char* message) { std::fprintf(stderr, "veltrane: %s\n", message); }

void say(const char* tag, MessageLevel level, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // Measuring the text uses up the first argument list, so the formatting pass needs a copy
    // taken beforehand.
    std::va_list again;
    va_copy(again, arguments);
    // The first pass writes nothing and returns the length needed. A formatting error returns a
    // negative number, which becomes 0 and an empty message.
    std::string message(std::max(std::vsnprintf(nullptr, 0, format, arguments), 0), '\0');
    va_end(arguments);
    // The extra 1 is for the terminating null, which falls on the string's own terminator.
    std::vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    if (installed.messages)
        installed.messages(tag, level, message.c_str());
    else
        say_on_stderr(tag, level, message.c_str());
}

Player& current_player() {
    if (!installed.player) missing("music player");
    return *installed.player;
}

#ifdef _WIN32

// The show imports no Direct3DCreate8 from d3d8.dll: this is the one it
// calls, and the installed factory reaches the system's.
extern "C" IDirect3D8* WINAPI Direct3DCreate8(UINT sdk_version) {
    return installed.direct3d ? installed.direct3d(sdk_version) : nullptr;
}

#else

Host& current_host() {
    if (!installed.host) missing("host");
    return *installed.host;
}

IDirect3D8* Direct3DCreate8(UINT sdk_version) { return installed.direct3d ? installed.direct3d(sdk_version) : nullptr; }

#endif
