// SPDX-License-Identifier: Zlib
// Where the platform's implementations say why something did not work: one
// sink, put in place with the platform (platform/install.h). Without one the
// message goes to stderr as "veltrane: MESSAGE", as the show has always said
// it; a test or a tool installs its own to keep or show what is said.
#pragma once

#include <functional>

enum class MessageLevel {
    Error,    // what was asked for did not happen; the caller hears it as a failure
    Warning,  // something went wrong, and what was asked for goes on without it
    Hint,     // what a person can do about the error before it
};

// tag: the part that speaks ("gl", "sdl", "xmp", "web", "windows").
using MessageSink = std::function<void(const char* tag, MessageLevel level, const char* message)>;

// Formats the message as printf does and hands it to the installed sink.
void say(const char* tag, MessageLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// What the sink does when none is installed.
void say_on_stderr(const char* tag, MessageLevel level, const char* message);
