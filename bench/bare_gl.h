// SPDX-License-Identifier: Zlib
// What the bare OpenGL benchmarks share: an OpenGL 3.3 core context on SDL's
// offscreen driver, as veltrane-capture makes it, and the time since the
// benchmark's script started the program.
#pragma once

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

struct BareGl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// SDL's video on the offscreen driver, a 1024×768 window and its context,
// made current and swapping without waiting; false with the reason on stderr.
inline bool bare_gl_open(BareGl& gl) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    gl.window = SDL_CreateWindow("", 0, 0, 1024, 768, SDL_WINDOW_OPENGL);
    if (gl.window) gl.context = SDL_GL_CreateContext(gl.window);
    if (!gl.context) {
        std::fprintf(stderr, "OpenGL 3.3 core: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(gl.window, gl.context);
    SDL_GL_SetSwapInterval(0);
    return true;
}

inline void bare_gl_close(BareGl& gl) {
    if (gl.context) SDL_GL_DeleteContext(gl.context);
    if (gl.window) SDL_DestroyWindow(gl.window);
    SDL_Quit();
}

// Milliseconds since the moment given as seconds since the epoch (bash's
// $EPOCHREALTIME, taken just before the program was started).
inline double milliseconds_since(const char* epoch_seconds) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return (now - std::strtod(epoch_seconds, nullptr)) * 1000.0;
}
