// The OpenGL layer says when OpenGL refuses a call.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "platform/gl/gl_device.h"

namespace {

// An offscreen window with the device on it, then a texture name that was
// never made: OpenGL refuses to bind it.
[[maybe_unused]] void bind_a_texture_that_was_never_made() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    gl_request_core_context();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    IDirect3DDevice8* device = window ? gl_device_create(window, parameters) : nullptr;
    if (!device) {
        std::fprintf(stderr, "no OpenGL device\n");
        return;
    }
    glBindTexture(GL_TEXTURE_2D, 0xBAD);
    device->Release();
}

TEST(GlErrorsDeathTest, AnOpenGlErrorStopsADebugBuildInTheCallThatMadeIt) {
#ifdef NDEBUG
    GTEST_SKIP() << "OpenGL errors are watched in debug and sanitizer builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(bind_a_texture_that_was_never_made(), "OpenGL error: .*");
#endif
}

}  // namespace
