#include "backends/sdl/sdl_gl.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace {

// The attributes every window and probe asks its context for.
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

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

SdlWindowSetup sdl_gl_window_setup() { return {SDL_WINDOW_OPENGL, request_core_context}; }

// Makes and drops a context on a hidden window, so that a machine without
// OpenGL 3.3 core is told at Direct3DCreate8.
float SdlGlWindows::probe() {
    if (!sdl_video_available()) return 0.0f;
    request_core_context();
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) {
        std::fprintf(stderr, "veltrane: no OpenGL window can be made (%s).\n", SDL_GetError());
        return 0.0f;
    }
    float max_point_size = 0.0f;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        GLfloat range[2] = {0.0f, 0.0f};
        glGetFloatv(GL_POINT_SIZE_RANGE, range);
        max_point_size = range[1] > 0.0f ? range[1] : 1.0f;
        SDL_GL_MakeCurrent(probe, nullptr);
        SDL_GL_DeleteContext(context);
    } else {
        std::fprintf(stderr, "veltrane: OpenGL 3.3 core is not available (%s).\n", SDL_GetError());
    }
    SDL_DestroyWindow(probe);
    return max_point_size;
}

std::shared_ptr<GlContext> SdlGlWindows::create_context(bool full_screen) {
    SDL_Window* window = host_.window();
    if (!window) {
        std::fprintf(stderr, "veltrane: there is no window to draw into.\n");
        return nullptr;
    }
    if (full_screen) sdl_cover_display(window);
    request_core_context();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "veltrane: the OpenGL context could not be made (%s).\n", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    return std::make_shared<SdlGlContext>(window, context);
}
