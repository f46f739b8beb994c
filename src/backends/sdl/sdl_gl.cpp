// SPDX-License-Identifier: Zlib
#include "backends/sdl/sdl_gl.h"

#include <SDL2/SDL.h>

#include "platform/messages.h"

namespace {

// How long a frame lasts while the window cannot be seen.
constexpr int kIdleMilliseconds = 50;

// The attributes every window asks its context for.
void request_core_context() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The back buffer is a framebuffer object of its own; the window needs no depth.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
#ifndef NDEBUG
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
#endif
}

class SdlGlContext final : public GlContext {
public:
    SdlGlContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    // The window is only hidden by now, so the context can still be made
    // current to give back what was made in it.
    ~SdlGlContext() override {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }

    void make_current() override { SDL_GL_MakeCurrent(window_, context_); }
    void drawable_size(int& width, int& height) override { SDL_GL_GetDrawableSize(window_, &width, &height); }
    void swap() override { SDL_GL_SwapWindow(window_); }
    bool window_shown() override {
        return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
    }
    // Waits for an event without taking it: the host's poll takes it.
    void idle() override { SDL_WaitEventTimeout(nullptr, kIdleMilliseconds); }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

SdlWindowSetup sdl_gl_window_setup() { return {SDL_WINDOW_OPENGL, request_core_context}; }

std::shared_ptr<GlContext> SdlGlWindows::create_context() {
    SDL_Window* window = host_.window();
    if (!window) {
        say("sdl", MessageLevel::Error, "there is no window to draw into.");
        return nullptr;
    }
    request_core_context();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        say("sdl", MessageLevel::Error, "OpenGL 3.3 core is not available (%s).", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    return std::make_shared<SdlGlContext>(window, context);
}

void SdlGlWindows::cover_display() {
    if (SDL_Window* window = host_.window()) sdl_cover_display(window);
}
