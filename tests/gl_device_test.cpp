// The OpenGL device on an offscreen window: what it holds on to, and what it
// says when OpenGL refuses a call.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "platform/gl/gl_device.h"

namespace {

// Null when there is no OpenGL 3.3 here. The window stays for the process, as
// SDL's video does.
IDirect3DDevice8* offscreen_device() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    gl_request_core_context();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    return window ? gl_device_create(window, parameters) : nullptr;
}

// As Direct3D does, the device keeps what is bound alive: a texture and a
// vertex buffer released while bound are still drawn with, and go with the
// device.
TEST(GlDevice, ReleasingABoundTextureOrBufferIsSafe) {
    IDirect3DDevice8* device = offscreen_device();
    ASSERT_NE(device, nullptr);
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(3 * 28, 0, 0x144, D3DPOOL_DEFAULT, &buffer), D3D_OK);
    device->SetTexture(0, texture);
    device->SetStreamSource(0, buffer, 28);
    device->SetVertexShader(0x144);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 1u);

    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    device->SetTexture(0, nullptr);
    EXPECT_EQ(device->Release(), 0u);
}

// An offscreen device, then a texture name that was never made: OpenGL
// refuses to bind it.
[[maybe_unused]] void bind_a_texture_that_was_never_made() {
    IDirect3DDevice8* device = offscreen_device();
    if (!device) {
        std::fprintf(stderr, "no OpenGL device\n");
        return;
    }
    glBindTexture(GL_TEXTURE_2D, 0xBAD);
    device->Release();
}

TEST(GlDeviceDeathTest, AnOpenGlErrorStopsADebugBuildInTheCallThatMadeIt) {
#ifdef NDEBUG
    GTEST_SKIP() << "OpenGL errors are watched in debug and sanitizer builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(bind_a_texture_that_was_never_made(), "OpenGL error: .*");
#endif
}

}  // namespace
