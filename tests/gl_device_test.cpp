// SPDX-License-Identifier: Zlib
// The OpenGL device on an offscreen window: what it holds on to, what it
// says when OpenGL refuses a call, and how a frame is read back through it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/gl/gl_d3d8.h"
#include "backends/gl/gl_device.h"
#include "backends/sdl/sdl_gl.h"
#include "backends/sdl/sdl_host.h"
#include "core/frame_read_back.h"
#include "platform/pixel_formats.h"

namespace {

// The windows of an offscreen window, which stays for the process, as SDL's
// video does.
SdlGlWindows& offscreen_windows() {
    static SdlHost* const host = [] {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        auto* made = new SdlHost(sdl_gl_window_setup());
        made->create_window("", 0, 0, 64, 64);
        return made;
    }();
    static SdlGlWindows windows(*host);
    return windows;
}

D3DPRESENT_PARAMETERS windowed_parameters(D3DFORMAT back_buffer_format, UINT width, UINT height) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = back_buffer_format;
    parameters.Windowed = TRUE;
    return parameters;
}

// A device drawing in an offscreen window, with a back buffer of the size
// given, drawn at the frame size given (or not drawn at all); null when there
// is no OpenGL 3.3 here.
IDirect3DDevice8* offscreen_device(D3DFORMAT back_buffer_format = D3DFMT_X8R8G8B8, UINT width = 1024, UINT height = 768,
                                   const GlFrameSize& frame_size = {}, GlFrames frames = GlFrames::Drawn) {
    std::shared_ptr<GlContext> context = offscreen_windows().create_context();
    if (!context) return nullptr;
    return gl_device_create(std::move(context), windowed_parameters(back_buffer_format, width, height), {}, frame_size,
                            frames);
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

struct Releaser {
    void operator()(D3DUnknown* object) const { object->Release(); }
};
template <typename Interface>
using Owned = std::unique_ptr<Interface, Releaser>;

template <typename Interface>
Owned<Interface> take(Interface* object) {
    return Owned<Interface>(object);
}

Owned<IDirect3DSurface8> back_buffer_of(IDirect3DDevice8& device) {
    IDirect3DSurface8* surface = nullptr;
    EXPECT_EQ(device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    return take(surface);
}

Owned<IDirect3DSurface8> image_surface(IDirect3DDevice8& device, UINT width, UINT height, D3DFORMAT format) {
    IDirect3DSurface8* surface = nullptr;
    EXPECT_EQ(device.CreateImageSurface(width, height, format, &surface), D3D_OK);
    return take(surface);
}

// The quad every read-back test draws: pixels 10 to 29 across, 20 to 39 down.
constexpr RECT kQuad{10, 20, 30, 40};

// A clear to the background, then the quad in its colour.
void draw_scene(IDirect3DDevice8& device, D3DCOLOR background, D3DCOLOR quad) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    const auto left = static_cast<float>(kQuad.left), top = static_cast<float>(kQuad.top);
    const auto right = static_cast<float>(kQuad.right), bottom = static_cast<float>(kQuad.bottom);
    const Vertex strip[] = {
        {left, top, 0, 1, quad}, {right, top, 0, 1, quad}, {left, bottom, 0, 1, quad}, {right, bottom, 0, 1, quad}};
    device.BeginScene();
    device.Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);  // as the show draws
    device.SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex));
    device.EndScene();
}

// The bytes of one pixel of a lockable surface, as they lie in memory.
std::vector<BYTE> bytes_at(IDirect3DSurface8& surface, LONG x, LONG y) {
    D3DSURFACE_DESC desc{};
    surface.GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    if (surface.LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    const BYTE* pixel = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * bytes_per_pixel(desc.Format);
    std::vector<BYTE> bytes(pixel, pixel + bytes_per_pixel(desc.Format));
    surface.UnlockRect();
    return bytes;
}

// Blue, green and red of a pixel of a 32-bit surface.
std::vector<BYTE> color_at(IDirect3DSurface8& surface, LONG x, LONG y) {
    std::vector<BYTE> bytes = bytes_at(surface, x, y);
    bytes.resize(3);
    return bytes;
}

void fill(IDirect3DSurface8& surface, BYTE value) {
    D3DSURFACE_DESC desc{};
    surface.GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface.LockRect(&locked, nullptr, 0), D3D_OK);
    std::memset(locked.pBits, value, static_cast<std::size_t>(locked.Pitch) * desc.Height);
    surface.UnlockRect();
}

// A texture of two texels side by side, A8R8G8B8.
Owned<IDirect3DTexture8> two_texel_texture(IDirect3DDevice8& device, D3DCOLOR left, D3DCOLOR right) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device.CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    if (!texture) return nullptr;
    IDirect3DSurface8* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    D3DLOCKED_RECT locked{};
    if (level->LockRect(&locked, nullptr, 0) == D3D_OK) {
        const D3DCOLOR texels[] = {left, right};
        std::memcpy(locked.pBits, texels, sizeof texels);
        level->UnlockRect();
    }
    level->Release();
    return take(texture);
}

// The back buffer in each format a device can be made with, and a scene whose
// colours that format holds exactly: the bytes Direct3D lays them out as
// (X8R8G8B8: blue, green, red, then a byte that means nothing), and as RGB.
struct FormatCase {
    D3DFORMAT format;
    D3DCOLOR background;
    D3DCOLOR quad;
    std::vector<BYTE> background_bytes;
    std::vector<BYTE> quad_bytes;
    std::array<BYTE, 3> background_rgb;
    std::array<BYTE, 3> quad_rgb;
};

const FormatCase kFormats[] = {
    {D3DFMT_X8R8G8B8,
     0xFF123456,
     0xFFC08040,
     {0x56, 0x34, 0x12},
     {0x40, 0x80, 0xC0},
     {0x12, 0x34, 0x56},
     {0xC0, 0x80, 0x40}},
    // Red 16 of 31, green 32 of 63, blue 8 of 31: the word 0x8408, low byte first.
    {D3DFMT_R5G6B5, 0xFF848242, 0xFF0000FF, {0x08, 0x84}, {0x1F, 0x00}, {132, 130, 66}, {0, 0, 255}},
};

// Where the pixels are checked: inside the quad, above it, below it, and the
// last pixel of the frame.
struct Spot {
    LONG x, y;
    bool in_quad;
};
constexpr Spot kSpots[] = {{15, 25, true}, {29, 39, true}, {15, 19, false}, {15, 40, false}, {1023, 767, false}};

TEST(GlDeviceReadBack, TheBackBufferIsARenderTargetThatCannotBeLocked) {
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.format);
        auto device = take(offscreen_device(format.format));
        ASSERT_NE(device, nullptr);
        auto back_buffer = back_buffer_of(*device);
        ASSERT_NE(back_buffer, nullptr);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(back_buffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Format, format.format);
        EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
        EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(desc.Width, 1024u);
        EXPECT_EQ(desc.Height, 768u);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);

        IDirect3DSurface8* other = back_buffer.get();
        EXPECT_EQ(device->GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, &other), D3DERR_INVALIDCALL);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_LEFT, &other), D3DERR_INVALIDCALL);
        // Released after the device, the caller's reference is still safe to give back.
        device.reset();
    }
}

TEST(GlDeviceReadBack, CopyRectsGivesTheRowsTopFirstInDirect3DsByteOrder) {
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.format);
        auto device = take(offscreen_device(format.format));
        ASSERT_NE(device, nullptr);
        draw_scene(*device, format.background, format.quad);
        auto back_buffer = back_buffer_of(*device);
        auto image = image_surface(*device, 1024, 768, format.format);
        ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);

        D3DSURFACE_DESC desc{};
        image->GetDesc(&desc);
        EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
        for (const Spot& spot : kSpots) {
            SCOPED_TRACE(testing::Message() << "pixel " << spot.x << ", " << spot.y);
            const std::vector<BYTE> expected = spot.in_quad ? format.quad_bytes : format.background_bytes;
            std::vector<BYTE> got = bytes_at(*image, spot.x, spot.y);
            got.resize(expected.size());  // the X byte of X8R8G8B8 means nothing
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(GlDeviceReadBack, TheCaptureReadsEachFormatAsRgb) {
    FrameImage frame;
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.format);
        auto device = take(offscreen_device(format.format));
        ASSERT_NE(device, nullptr);
        FrameReadBack read_back;
        // Twice: the second frame reuses the image surface the first one made.
        for (D3DCOLOR quad : {D3DCOLOR{0xFF000000}, format.quad}) {
            draw_scene(*device, format.background, quad);
            ASSERT_TRUE(read_back.start(*device, CaptureSize{}));
            ASSERT_TRUE(read_back.finish(frame));
        }
        EXPECT_FALSE(read_back.finish(frame)) << "a frame is finished once";
        const std::vector<std::uint8_t> rgb = frame.rgb();
        ASSERT_EQ(rgb.size(), 1024u * 768u * 3u);
        for (const Spot& spot : kSpots) {
            SCOPED_TRACE(testing::Message() << "pixel " << spot.x << ", " << spot.y);
            const std::size_t at = (static_cast<std::size_t>(spot.y) * 1024 + spot.x) * 3;
            const std::array<BYTE, 3> got{rgb[at], rgb[at + 1], rgb[at + 2]};
            EXPECT_EQ(got, spot.in_quad ? format.quad_rgb : format.background_rgb);
        }
    }
}

// A device that draws nothing (for a capture of the music alone) takes the
// show's calls as one that draws does, and its frames stay as they were.
TEST(GlDeviceReadBack, ADeviceThatDrawsNothingLeavesItsFramesAlone) {
    auto device = take(offscreen_device(D3DFMT_X8R8G8B8, 1024, 768, {}, GlFrames::Nothing));
    ASSERT_NE(device, nullptr);
    FrameReadBack read_back;
    FrameImage before, after;
    ASSERT_TRUE(read_back.start(*device, CaptureSize{}));
    ASSERT_TRUE(read_back.finish(before));
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0xFF00FF00, 1.0f, 0), D3DERR_INVALIDCALL);
    draw_scene(*device, 0xFF00FF00, 0xFFFF0000);
    ASSERT_TRUE(read_back.start(*device, CaptureSize{}));
    ASSERT_TRUE(read_back.finish(after));
    EXPECT_TRUE(after.bytes == before.bytes);
}

// The pixels of a copy arrive when the image is locked, but they are the
// frame as it was at CopyRects: what is drawn later, even the device going,
// changes nothing in them. The capture relies on it when it finishes a frame
// as the next one is taken, or after the show has ended.
TEST(GlDeviceReadBack, ACopyHoldsTheFrameAsItWasWhenCopied) {
    const std::array<BYTE, 3> red{0xFF, 0, 0}, green{0, 0xFF, 0};
    const auto quad_colour = [](const FrameImage& frame) {
        const std::vector<std::uint8_t> rgb = frame.rgb();
        const std::size_t at = (std::size_t{25} * 1024 + 15) * 3;
        return std::array<BYTE, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    FrameImage frame;
    FrameReadBack read_back;
    {
        auto device = take(offscreen_device());
        ASSERT_NE(device, nullptr);
        draw_scene(*device, 0xFF000000, 0xFFFF0000);
        ASSERT_TRUE(read_back.start(*device, CaptureSize{}));
        draw_scene(*device, 0xFF000000, 0xFF00FF00);
        ASSERT_TRUE(read_back.finish(frame));
        EXPECT_EQ(quad_colour(frame), red);

        // A frame started and not finished when the show ends is still given.
        ASSERT_TRUE(read_back.start(*device, CaptureSize{}));
        draw_scene(*device, 0xFF000000, 0xFF0000FF);
    }
    ASSERT_TRUE(read_back.finish(frame));
    EXPECT_EQ(quad_colour(frame), green);

    // An image outlives the device that copied into it, the copy landed.
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    draw_scene(*device, 0xFF000000, 0xFF0000FF);
    auto back_buffer = back_buffer_of(*device);
    auto image = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
    back_buffer.reset();
    device.reset();
    EXPECT_EQ(color_at(*image, 15, 25), (std::vector<BYTE>{0xFF, 0, 0})) << "blue, as Direct3D lays it out";
}

// Frames read as the capture reads them, each copied in its Present and
// locked in the next one's: each read holds its own frame. A swap chain that
// lets a presented frame go draws the next one elsewhere meanwhile; one that
// copies keeps the frame for the next to build on, so that one lands the read
// before drawing over it.
TEST(GlDeviceReadBack, FramesReadAFrameLateHoldTheirOwnPixels) {
    const D3DCOLOR quads[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const std::vector<BYTE> expected[] = {{0, 0, 0xFF}, {0, 0xFF, 0}, {0xFF, 0, 0}, {0xFF, 0xFF, 0xFF}};
    for (const D3DSWAPEFFECT swap_effect : {D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_COPY}) {
        SCOPED_TRACE(swap_effect);
        std::vector<std::vector<BYTE>> read;
        Owned<IDirect3DSurface8> images[2];
        int presented = 0;
        const PresentHook copy_each_frame = [&](IDirect3DDevice8& device) {
            const int frame = presented++;
            if (frame > 0) read.push_back(color_at(*images[(frame - 1) % 2], 15, 25));
            if (!images[frame % 2]) images[frame % 2] = image_surface(device, 1024, 768, D3DFMT_X8R8G8B8);
            auto back_buffer = back_buffer_of(device);
            EXPECT_EQ(device.CopyRects(back_buffer.get(), nullptr, 0, images[frame % 2].get(), nullptr), D3D_OK);
        };
        D3DPRESENT_PARAMETERS parameters = windowed_parameters(D3DFMT_X8R8G8B8, 1024, 768);
        parameters.SwapEffect = swap_effect;
        auto device = take(gl_device_create(offscreen_windows().create_context(), parameters, copy_each_frame));
        ASSERT_NE(device, nullptr);
        for (D3DCOLOR quad : quads) {
            draw_scene(*device, 0xFF000000, quad);
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        if (swap_effect == D3DSWAPEFFECT_COPY) {
            // A frame that draws nothing shows the one before.
            device->Present(nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(read.back(), expected[3]);
            read.pop_back();
        }
        read.push_back(color_at(*images[(presented - 1) % 2], 15, 25));
        EXPECT_EQ(read, (std::vector<std::vector<BYTE>>(std::begin(expected), std::end(expected))));
    }
}

TEST(GlDeviceReadBack, CopyRectsPutsEachRectangleAtItsPoint) {
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    draw_scene(*device, 0xFF0000FF, 0xFFFF0000);
    auto back_buffer = back_buffer_of(*device);
    const std::vector<BYTE> untouched{0xEE, 0xEE, 0xEE}, blue{0xFF, 0x00, 0x00}, red{0x00, 0x00, 0xFF};

    // The quad to (2, 3), and a strip across its bottom edge to (40, 50):
    // four rows of quad over four of background.
    auto image = image_surface(*device, 64, 64, D3DFMT_X8R8G8B8);
    fill(*image, 0xEE);
    const RECT rects[] = {kQuad, {10, 36, 14, 44}};
    const POINT points[] = {{2, 3}, {40, 50}};
    ASSERT_EQ(device->CopyRects(back_buffer.get(), rects, 2, image.get(), points), D3D_OK);
    EXPECT_EQ(color_at(*image, 2, 3), red);
    EXPECT_EQ(color_at(*image, 21, 22), red);
    EXPECT_EQ(color_at(*image, 22, 22), untouched);
    EXPECT_EQ(color_at(*image, 21, 23), untouched);
    EXPECT_EQ(color_at(*image, 1, 3), untouched);
    EXPECT_EQ(color_at(*image, 40, 50), red);
    EXPECT_EQ(color_at(*image, 43, 53), red);
    EXPECT_EQ(color_at(*image, 40, 54), blue);
    EXPECT_EQ(color_at(*image, 43, 57), blue);
    EXPECT_EQ(color_at(*image, 44, 57), untouched);
    EXPECT_EQ(color_at(*image, 40, 58), untouched);

    // Without points, each rectangle lands where it was.
    auto whole = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    fill(*whole, 0xEE);
    ASSERT_EQ(device->CopyRects(back_buffer.get(), &kQuad, 1, whole.get(), nullptr), D3D_OK);
    EXPECT_EQ(color_at(*whole, 10, 20), red);
    EXPECT_EQ(color_at(*whole, 29, 39), red);
    EXPECT_EQ(color_at(*whole, 9, 20), untouched);
    EXPECT_EQ(color_at(*whole, 10, 40), untouched);
}

TEST(GlDeviceReadBack, CopyRectsRefusesWhatItCannotCopy) {
    auto device = take(offscreen_device(D3DFMT_X8R8G8B8));
    ASSERT_NE(device, nullptr);
    auto back_buffer = back_buffer_of(*device);

    // Images and rectangles that do not fit the copy: nothing is converted
    // or clipped.
    struct Case {
        const char* what;
        D3DFORMAT format;
        UINT width, height;
        RECT rect;
        POINT point;
    };
    const Case cases[] = {
        {"an image with alpha", D3DFMT_A8R8G8B8, 64, 64, {0, 0, 8, 8}, {0, 0}},
        {"a 16-bit image", D3DFMT_R5G6B5, 64, 64, {0, 0, 8, 8}, {0, 0}},
        {"a rectangle past the back buffer", D3DFMT_X8R8G8B8, 64, 64, {1020, 0, 1025, 8}, {0, 0}},
        {"a rectangle above it", D3DFMT_X8R8G8B8, 64, 64, {0, -1, 8, 8}, {0, 0}},
        {"an empty rectangle", D3DFMT_X8R8G8B8, 64, 64, {8, 8, 8, 16}, {0, 0}},
        {"a point that puts it past the image", D3DFMT_X8R8G8B8, 64, 64, {0, 0, 8, 8}, {57, 0}},
        {"a point left of the image", D3DFMT_X8R8G8B8, 64, 64, {0, 0, 8, 8}, {-1, 0}},
        {"the whole back buffer into a smaller image", D3DFMT_X8R8G8B8, 64, 64, {0, 0, 1024, 768}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = image_surface(*device, c.width, c.height, c.format);
        EXPECT_EQ(device->CopyRects(back_buffer.get(), &c.rect, 1, image.get(), &c.point), D3DERR_INVALIDCALL);
    }

    // Surfaces it does not copy between, and an image still locked.
    auto image = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1024, 768, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    auto owned_texture = take(texture);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    auto owned_level = take(level);
    EXPECT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, level, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, back_buffer.get(), nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CopyRects(image.get(), nullptr, 0, image.get(), nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, nullptr, nullptr), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3DERR_INVALIDCALL);
    image->UnlockRect();
    EXPECT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
}

// A level, a texture or buffer, and the back buffer handed out by a device
// may be used and given back in any order: a level keeps its texture alive,
// the back buffer its device, and what lives in OpenGL its context.
TEST(GlDeviceLifetimes, WhatIsHandedOutOutlivesWhatItLivesIn) {
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(texture->Release(), 1u);
    fill(*level, 0x80);
    EXPECT_EQ(level->Release(), 0u);

    auto back_buffer = back_buffer_of(*device);
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &buffer), D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(device.release()->Release(), 1u);
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(back_buffer->GetDesc(&desc), D3D_OK);
    back_buffer.reset();

    BYTE* bytes = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memset(bytes, 0, 64);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Release(), 0u);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    fill(*level, 0x40);
    level->Release();
    EXPECT_EQ(texture->Release(), 0u);
}

// The device skips OpenGL calls that would set what is already set. A texture
// or buffer made after another was given back may get its name: drawn with,
// it must be the new one.
TEST(GlDeviceState, ANewTextureOrBufferIsDrawnWithEvenUnderAReusedName) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    const auto quad_buffer = [](IDirect3DDevice8& device, float left) {
        IDirect3DVertexBuffer8* buffer = nullptr;
        EXPECT_EQ(device.CreateVertexBuffer(4 * sizeof(Vertex), 0, 0x144, D3DPOOL_DEFAULT, &buffer), D3D_OK);
        BYTE* bytes = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
        const Vertex quad[] = {{left, 20, 0, 1, 0xFFFFFFFF, 0, 0},
                               {left + 20, 20, 0, 1, 0xFFFFFFFF, 1, 0},
                               {left, 40, 0, 1, 0xFFFFFFFF, 0, 1},
                               {left + 20, 40, 0, 1, 0xFFFFFFFF, 1, 1}};
        std::memcpy(bytes, quad, sizeof quad);
        buffer->Unlock();
        return buffer;
    };
    const auto texture_of = [](IDirect3DDevice8& device, BYTE value) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        IDirect3DSurface8* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        fill(*level, value);
        level->Release();
        return texture;
    };
    const auto draw = [](IDirect3DDevice8& device, IDirect3DVertexBuffer8* buffer, IDirect3DTexture8* texture) {
        device.BeginScene();
        device.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device.SetVertexShader(0x144);
        device.SetTexture(0, texture);
        device.SetStreamSource(0, buffer, sizeof(Vertex));
        device.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        device.EndScene();
        // Given back while nothing holds them any more.
        device.SetTexture(0, nullptr);
        device.SetStreamSource(0, nullptr, 0);
        texture->Release();
        buffer->Release();
    };
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    auto back_buffer = back_buffer_of(*device);
    auto image = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    const auto pixel = [&](LONG x, LONG y) {
        EXPECT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
        return color_at(*image, x, y);
    };
    const std::vector<BYTE> black{0, 0, 0}, grey_40{0x40, 0x40, 0x40}, grey_c0{0xC0, 0xC0, 0xC0};

    draw(*device, quad_buffer(*device, 10), texture_of(*device, 0x40));
    EXPECT_EQ(pixel(15, 25), grey_40);
    draw(*device, quad_buffer(*device, 100), texture_of(*device, 0xC0));
    EXPECT_EQ(pixel(15, 25), black);
    EXPECT_EQ(pixel(105, 25), grey_c0);
}

// With point sprites on, each point of a point list is a square of
// D3DRS_POINTSIZE pixels centred on it, textured over its whole area.
TEST(GlDevice, PointSpritesAreTexturedSquaresOfThePointSize) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    auto owned_texture = two_texel_texture(*device, 0xFFFF0000, 0xFF0000FF);  // red on the left, blue on the right
    ASSERT_NE(owned_texture, nullptr);
    IDirect3DTexture8* texture = owned_texture.get();

    const Vertex point{100, 200, 0, 1, 0xFFFFFFFF};
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSIZE, std::bit_cast<DWORD>(32.0f));
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetTexture(0, texture);
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point);
    device->EndScene();
    device->SetTexture(0, nullptr);

    auto back_buffer = back_buffer_of(*device);
    auto image = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
    const std::vector<BYTE> black{0, 0, 0}, red{0, 0, 0xFF}, blue{0xFF, 0, 0};
    EXPECT_EQ(color_at(*image, 84, 184), red);
    EXPECT_EQ(color_at(*image, 99, 215), red);
    EXPECT_EQ(color_at(*image, 100, 184), blue);
    EXPECT_EQ(color_at(*image, 115, 215), blue);
    EXPECT_EQ(color_at(*image, 83, 200), black);
    EXPECT_EQ(color_at(*image, 116, 200), black);
    EXPECT_EQ(color_at(*image, 100, 183), black);
    EXPECT_EQ(color_at(*image, 100, 216), black);
}

// The back buffer has the size the parameters ask for, and pixels land on it
// as on any other.
TEST(GlDeviceReadBack, TheBackBufferTakesItsSizeFromTheParameters) {
    auto device = take(offscreen_device(D3DFMT_X8R8G8B8, 640, 480));
    ASSERT_NE(device, nullptr);
    auto back_buffer = back_buffer_of(*device);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(back_buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 640u);
    EXPECT_EQ(desc.Height, 480u);
    draw_scene(*device, 0xFF0000FF, 0xFFFF0000);
    auto image = image_surface(*device, 640, 480, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
    const std::vector<BYTE> blue{0xFF, 0x00, 0x00}, red{0x00, 0x00, 0xFF};
    EXPECT_EQ(color_at(*image, 10, 20), red);
    EXPECT_EQ(color_at(*image, 29, 39), red);
    EXPECT_EQ(color_at(*image, 30, 39), blue);
    EXPECT_EQ(color_at(*image, 639, 479), blue);
    auto too_small = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    const RECT beyond{0, 0, 641, 480};
    EXPECT_EQ(device->CopyRects(back_buffer.get(), &beyond, 1, too_small.get(), nullptr), D3DERR_INVALIDCALL);
}

// Each texture format's texel, drawn over black with its colour weighted by
// its alpha: the channels land where Direct3D has them (OpenGL ES takes
// neither Direct3D's byte order nor A4R4G4B4's, so the upload reorders them),
// and X8R8G8B8 is opaque whatever its fourth byte holds.
TEST(GlDevice, TexturesOfEachFormatAreDrawnWithTheirChannelsInOrder) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    struct Case {
        D3DFORMAT format;
        std::vector<BYTE> texel;            // as it lies in memory
        std::array<int, 3> blue_green_red;  // drawn over black, times alpha
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}, {16, 32, 128}},
        {D3DFMT_X8R8G8B8, {0x20, 0x40, 0xFF, 0x00}, {0x20, 0x40, 0xFF}},
        // Alpha 8 of 15, red 15, green 4, blue 2: the word 0x8F42.
        {D3DFMT_A4R4G4B4, {0x42, 0x8F}, {18, 36, 136}},
        // Red 16 of 31, green 32 of 63, blue 8 of 31: the word 0x8408.
        {D3DFMT_R5G6B5, {0x08, 0x84}, {66, 130, 132}},
    };
    const Vertex quad[] = {{10, 20, 0, 1, 0xFFFFFFFF, 0, 0},
                           {30, 20, 0, 1, 0xFFFFFFFF, 1, 0},
                           {10, 40, 0, 1, 0xFFFFFFFF, 0, 1},
                           {30, 40, 0, 1, 0xFFFFFFFF, 1, 1}};
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    auto image = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "format " << test.format);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, test.format, D3DPOOL_MANAGED, &texture), D3D_OK);
        auto owned_texture = take(texture);
        IDirect3DSurface8* level = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, test.texel.data(), test.texel.size());
        level->UnlockRect();
        level->Release();

        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetVertexShader(0x144);
        device->SetTexture(0, texture);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        device->EndScene();
        device->SetTexture(0, nullptr);
        auto back_buffer = back_buffer_of(*device);
        ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
        const std::vector<BYTE> drawn = color_at(*image, 20, 30);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(drawn[channel], test.blue_green_red[channel], 1) << "channel " << channel;
    }
}

// A level locked again holds what was last written to it, whole or in a
// rectangle, and each level its own, in every format (X8R8G8B8's fourth byte
// means nothing); rows of an odd number of texels keep their pitch.
TEST(GlDevice, ALevelLockedAgainHoldsWhatWasLastWrittenToIt) {
    // Writes a pattern into the rectangle (or all) of the level and of its
    // copy, rows packed.
    const auto write = [](IDirect3DSurface8& level, const RECT* rect, BYTE first, std::vector<BYTE>& copy) {
        D3DSURFACE_DESC desc{};
        level.GetDesc(&desc);
        const UINT pixel_bytes = bytes_per_pixel(desc.Format);
        const RECT whole{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        const RECT& r = rect ? *rect : whole;
        copy.resize(std::size_t{desc.Width} * desc.Height * pixel_bytes);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(level.LockRect(&locked, rect, 0), D3D_OK);
        for (LONG y = 0; y < r.bottom - r.top; ++y)
            for (UINT i = 0; i < (r.right - r.left) * pixel_bytes; ++i) {
                const auto value = static_cast<BYTE>(first + y * 16 + i);
                static_cast<BYTE*>(locked.pBits)[y * locked.Pitch + i] = value;
                copy[((r.top + y) * desc.Width + r.left) * pixel_bytes + i] = value;
            }
        level.UnlockRect();
    };
    const auto read = [](IDirect3DSurface8& level) {
        D3DSURFACE_DESC desc{};
        level.GetDesc(&desc);
        const UINT row_bytes = desc.Width * bytes_per_pixel(desc.Format);
        std::vector<BYTE> bytes;
        D3DLOCKED_RECT locked{};
        if (level.LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return bytes;
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch;
            bytes.insert(bytes.end(), row, row + row_bytes);
        }
        level.UnlockRect();
        return bytes;
    };
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(3, 2, 2, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        auto owned_texture = take(texture);
        std::array<Owned<IDirect3DSurface8>, 2> levels;
        std::array<std::vector<BYTE>, 2> written;
        for (UINT i = 0; i < levels.size(); ++i) {
            IDirect3DSurface8* level = nullptr;
            ASSERT_EQ(texture->GetSurfaceLevel(i, &level), D3D_OK);
            levels[i] = take(level);
            write(*levels[i], nullptr, static_cast<BYTE>(0x10 + 0x80 * i), written[i]);
        }
        const RECT last{2, 1, 3, 2};
        write(*levels[0], &last, 0xF0, written[0]);
        for (UINT i = 0; i < levels.size(); ++i) {
            std::vector<BYTE> held = read(*levels[i]);
            ASSERT_EQ(held.size(), written[i].size()) << "level " << i;
            if (format == D3DFMT_X8R8G8B8)
                for (std::size_t at = 3; at < held.size(); at += 4) held[at] = written[i][at];
            EXPECT_EQ(held, written[i]) << "level " << i;
        }
    }
}

// Direct3D's base vertex of the indices names where the vertices they count
// from begin in the stream.
TEST(GlDevice, IndexedDrawsCountFromTheBaseVertex) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    const Vertex vertices[] = {
        {10, 20, 0, 1, 0xFFFF0000},  {30, 20, 0, 1, 0xFFFF0000},  {10, 40, 0, 1, 0xFFFF0000},
        {30, 40, 0, 1, 0xFFFF0000},  {100, 20, 0, 1, 0xFF00FF00}, {120, 20, 0, 1, 0xFF00FF00},
        {100, 40, 0, 1, 0xFF00FF00}, {120, 40, 0, 1, 0xFF00FF00},
    };
    const WORD indices[] = {0, 1, 2, 1, 3, 2};
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    IDirect3DVertexBuffer8* vertex_buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof vertices, 0, 0x044, D3DPOOL_DEFAULT, &vertex_buffer), D3D_OK);
    auto owned_vertices = take(vertex_buffer);
    IDirect3DIndexBuffer8* index_buffer = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &index_buffer), D3D_OK);
    auto owned_indices = take(index_buffer);
    BYTE* bytes = nullptr;
    ASSERT_EQ(vertex_buffer->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, vertices, sizeof vertices);
    vertex_buffer->Unlock();
    ASSERT_EQ(index_buffer->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, indices, sizeof indices);
    index_buffer->Unlock();

    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(0x044);
    device->SetStreamSource(0, vertex_buffer, sizeof(Vertex));
    device->SetIndices(index_buffer, 4);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    device->EndScene();
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);

    auto back_buffer = back_buffer_of(*device);
    auto image = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
    const std::vector<BYTE> black{0, 0, 0}, green{0, 0xFF, 0};
    EXPECT_EQ(color_at(*image, 20, 30), black);
    EXPECT_EQ(color_at(*image, 110, 30), green);
}

}  // namespace

// Direct3D culls by the winding seen on screen: the default mode culls
// counter-clockwise triangles, mode 2 clockwise ones.
TEST(GlDevice, CullModesCullByTheWindingSeenOnScreen) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    constexpr D3DCOLOR kBackground = 0xFF000000, kTriangle = 0xFFFFFFFF;
    // Top left, top right, bottom left: clockwise on a screen whose y runs down.
    const Vertex clockwise[] = {{10, 20, 0, 1, kTriangle}, {30, 20, 0, 1, kTriangle}, {10, 40, 0, 1, kTriangle}};
    const Vertex counter_clockwise[] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        DWORD cull_mode;
        const Vertex* triangle;
        bool drawn;
    };
    const Case cases[] = {
        {D3DCULL_NONE, clockwise, true},
        {D3DCULL_NONE, counter_clockwise, true},
        {3, clockwise, true},
        {3, counter_clockwise, false},
        {2, clockwise, false},
        {2, counter_clockwise, true},
    };
    auto device = take(offscreen_device());
    ASSERT_NE(device, nullptr);
    auto image = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "cull mode " << test.cull_mode << ", "
                                        << (test.triangle == clockwise ? "clockwise" : "counter-clockwise"));
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, test.cull_mode);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, test.triangle, sizeof(Vertex));
        device->EndScene();
        auto back_buffer = back_buffer_of(*device);
        ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
        EXPECT_EQ(bytes_at(*image, 14, 24)[0], test.drawn ? 0xFF : 0x00);
    }
}

// Each state of texture stage 0 draws through a program of its own: the one
// chosen must follow the texture, both operations and the point sprite state
// from draw to draw. An A8R8G8B8 back buffer keeps the alpha drawn.
TEST(GlDevice, EachStageStateDrawsWithItsOwnProgram) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    constexpr D3DCOLOR kTexel = 0x804080C0, kDiffuse = 0x80FF8040;
    struct Case {
        const char* what;
        bool textured;
        DWORD color_op, alpha_op;
        bool point_sprites;
        D3DCOLOR expected;
    };
    const Case cases[] = {
        {"no texture", false, D3DTOP_MODULATE, D3DTOP_SELECTARG1, false, kDiffuse},
        {"Direct3D's defaults", true, D3DTOP_MODULATE, D3DTOP_SELECTARG1, false, 0x80404030},
        {"alpha modulated", true, D3DTOP_MODULATE, D3DTOP_MODULATE, false, 0x40404030},
        {"the texture alone", true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, false, kTexel},
        {"the diffuse colour alone", true, 3, 3, false, kDiffuse},
        {"colour disabled, alpha modulated", true, 1, D3DTOP_MODULATE, false, 0x40FF8040},
        {"point sprites on, drawing triangles", true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, true, kTexel},
        {"no texture again", false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, false, kDiffuse},
    };
    auto device = take(offscreen_device(D3DFMT_A8R8G8B8));
    ASSERT_NE(device, nullptr);
    // The texel sits in the right half; the left half would show a wrong
    // texture coordinate.
    auto owned_texture = two_texel_texture(*device, 0xFFFFFFFF, kTexel);
    ASSERT_NE(owned_texture, nullptr);
    IDirect3DTexture8* texture = owned_texture.get();
    const auto left = static_cast<float>(kQuad.left), top = static_cast<float>(kQuad.top);
    const auto right = static_cast<float>(kQuad.right), bottom = static_cast<float>(kQuad.bottom);
    const Vertex strip[] = {{left, top, 0, 1, kDiffuse, 0.75f, 0.5f},
                            {right, top, 0, 1, kDiffuse, 0.75f, 0.5f},
                            {left, bottom, 0, 1, kDiffuse, 0.75f, 0.5f},
                            {right, bottom, 0, 1, kDiffuse, 0.75f, 0.5f}};
    auto back_buffer = back_buffer_of(*device);
    auto image = image_surface(*device, 1024, 768, D3DFMT_A8R8G8B8);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_POINTSPRITEENABLE, test.point_sprites);
        device->SetTextureStageState(0, D3DTSS_COLOROP, test.color_op);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, test.alpha_op);
        device->SetTexture(0, test.textured ? texture : nullptr);
        device->SetVertexShader(0x144);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex));
        device->EndScene();
        ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
        const std::vector<BYTE> got = bytes_at(*image, 15, 25);
        ASSERT_EQ(got.size(), 4u);
        for (int channel = 0; channel < 4; ++channel) {
            const int expected = static_cast<int>((test.expected >> (8 * channel)) & 0xFF);
            EXPECT_NEAR(got[channel], expected, 1) << "byte " << channel << " (blue, green, red, alpha)";
        }
    }
    device->SetTexture(0, nullptr);
}

namespace {

// The pixels of a read-back image that have the colour given, as a
// rectangle; empty when they do not make one.
RECT rectangle_of(IDirect3DSurface8& image, const std::vector<BYTE>& color) {
    D3DSURFACE_DESC desc{};
    image.GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    if (image.LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    const auto is_color = [&](LONG x, LONG y) {
        const BYTE* pixel = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4;
        return std::equal(color.begin(), color.end(), pixel);
    };
    RECT found{LONG(desc.Width), LONG(desc.Height), 0, 0};
    long count = 0;
    for (LONG y = 0; y < LONG(desc.Height); ++y)
        for (LONG x = 0; x < LONG(desc.Width); ++x)
            if (is_color(x, y)) {
                ++count;
                found = {std::min(found.left, x), std::min(found.top, y), std::max(found.right, x + 1),
                         std::max(found.bottom, y + 1)};
            }
    image.UnlockRect();
    if (count == 0 || count != (found.right - found.left) * (found.bottom - found.top)) return {};
    return found;
}

std::string text_of(const RECT& rect) {
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ") to (" + std::to_string(rect.right) +
           ", " + std::to_string(rect.bottom) + ")";
}

// At a scale S of the show's pixels, pixel i of the frame shows what lies at
// i / S: a quad, a point sprite and a cleared rectangle each cover exactly
// the pixels whose centres, so placed, lie inside them, edges on the top and
// the left inside and those on the bottom and the right outside, as
// Direct3D draws positions multiplied by S. At S = 1 that is the show's own
// mapping.
TEST(GlDeviceScaled, QuadsPointSpritesAndClearsCoverThePixelsTheScaleGives) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    enum class Shape { quad, point, clear };
    struct Case {
        const char* what;
        Shape shape;
        float left, top, right, bottom;  // the point sprite's square, of 32 pixels
        int frame_width, frame_height;
        RECT covered;
    };
    const Case cases[] = {
        {"a quad at 1x", Shape::quad, 10, 20, 30, 40, 1024, 768, {10, 20, 30, 40}},
        {"a quad at 2x", Shape::quad, 10, 20, 30, 40, 2048, 1536, {20, 40, 60, 80}},
        {"a quad off the pixel grid at 2x", Shape::quad, 10.25f, 20.75f, 30.5f, 40.25f, 2048, 1536, {21, 42, 61, 81}},
        // 10 × 1.40625 = 14.0625 and 30 × 1.40625 = 42.1875: centres 15 to 42.
        {"a quad at 1.40625x", Shape::quad, 10, 20, 30, 40, 1440, 1080, {15, 29, 43, 57}},
        // 64 × 1.40625 = 90 exactly: the left and top edges hold their pixel,
        // the right and bottom ones do not.
        {"a quad whose edges fall on centres", Shape::quad, 64, 128, 128, 192, 1440, 1080, {90, 180, 180, 270}},
        {"a quad at 2.8125x", Shape::quad, 10, 20, 30, 40, 2880, 2160, {29, 57, 85, 113}},
        {"a point sprite at 1x", Shape::point, 84, 184, 116, 216, 1024, 768, {84, 184, 116, 216}},
        {"a point sprite at 2x", Shape::point, 84, 184, 116, 216, 2048, 1536, {168, 368, 232, 432}},
        {"a point sprite at 1.40625x", Shape::point, 84, 184, 116, 216, 1440, 1080, {119, 259, 164, 304}},
        {"a cleared rectangle at 2x", Shape::clear, 10, 20, 30, 40, 2048, 1536, {20, 40, 60, 80}},
        {"a cleared rectangle at 1.40625x", Shape::clear, 10, 20, 30, 40, 1440, 1080, {15, 29, 43, 57}},
    };
    const std::vector<BYTE> red{0, 0, 0xFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto device =
            take(offscreen_device(D3DFMT_X8R8G8B8, 1024, 768, {.width = c.frame_width, .height = c.frame_height}));
        ASSERT_NE(device, nullptr);
        auto white = two_texel_texture(*device, 0xFFFFFFFF, 0xFFFFFFFF);
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        if (c.shape == Shape::quad) {
            const Vertex strip[] = {{c.left, c.top, 0, 1, 0xFFFF0000},
                                    {c.right, c.top, 0, 1, 0xFFFF0000},
                                    {c.left, c.bottom, 0, 1, 0xFFFF0000},
                                    {c.right, c.bottom, 0, 1, 0xFFFF0000}};
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex));
        } else if (c.shape == Shape::point) {
            const Vertex point{(c.left + c.right) / 2, (c.top + c.bottom) / 2, 0, 1, 0xFFFF0000};
            device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
            device->SetRenderState(D3DRS_POINTSIZE, std::bit_cast<DWORD>(c.right - c.left));
            device->SetTexture(0, white.get());
            device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point);
            device->SetTexture(0, nullptr);
        } else {
            const D3DRECT rect{LONG(c.left), LONG(c.top), LONG(c.right), LONG(c.bottom)};
            device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
        }
        device->EndScene();

        auto back_buffer = back_buffer_of(*device);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(back_buffer->GetDesc(&desc), D3D_OK);
        ASSERT_EQ(desc.Width, UINT(c.frame_width));
        ASSERT_EQ(desc.Height, UINT(c.frame_height));
        auto image = image_surface(*device, desc.Width, desc.Height, D3DFMT_X8R8G8B8);
        ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
        EXPECT_EQ(text_of(rectangle_of(*image, red)), text_of(c.covered));
    }
}

// The largest point size the adapter reports is what OpenGL draws divided by
// the largest scale its devices draw at, so that a point the show may ask
// for is drawn whole.
TEST(GlDeviceScaled, TheLargestPointSizeIsOpenGlsOverTheScale) {
    const auto largest_point = [](GlDrawing drawing) {
        IDirect3D8* direct3d = gl_direct3d_factory(offscreen_windows(), {}, drawing)(D3D_SDK_VERSION);
        if (!direct3d) return 0.0f;
        D3DCAPS8 caps{};
        direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
        direct3d->Release();
        return caps.MaxPointSize;
    };
    const float own = largest_point({.sharp = SharpDrawing::never});
    ASSERT_GT(own, 1.0f);
    EXPECT_EQ(largest_point({.width = 2048, .height = 1536}), own / 2.0f);
    EXPECT_EQ(largest_point({.width = 1440, .height = 1080}), own / 1.40625f);
    // Following the window, a frame may grow to 4096×3072.
    EXPECT_EQ(largest_point({.sharp = SharpDrawing::always}), own / 4.0f);
}

// A frame larger than OpenGL draws here, or than 4096 a side, is refused
// when the device is made, with the reason.
TEST(GlDeviceScaled, AFrameLargerThanOpenGlDrawsIsRefusedWithTheReason) {
    IDirect3D8* direct3d =
        gl_direct3d_factory(offscreen_windows(), {}, {.width = 4100, .height = 3075})(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DPRESENT_PARAMETERS parameters = windowed_parameters(D3DFMT_X8R8G8B8, 1024, 768);
    IDirect3DDevice8* device = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, &device),
              D3DERR_NOTAVAILABLE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(said.find("a frame of 4100x3075 is larger than this OpenGL draws: at most 4096 pixels a side"),
              std::string::npos)
        << said;
    direct3d->Release();
}

// A context whose window may be made to look hidden or of another size, over
// a real one.
class PretendWindowContext final : public GlContext {
public:
    explicit PretendWindowContext(std::shared_ptr<GlContext> real) : real_(std::move(real)) {}

    void make_current() override { real_->make_current(); }
    void drawable_size(int& width, int& height) override {
        width = width_;
        height = height_;
    }
    void swap() override { ++swaps; }
    bool window_shown() override { return shown; }
    void idle() override { ++idles; }

    bool shown = true;
    int width_ = 1024, height_ = 768;
    int swaps = 0, idles = 0;

private:
    std::shared_ptr<GlContext> real_;
};

// Following the window, each frame is drawn at the size the one before was
// shown at: the rectangle Present is given, or the largest 4:3 frame the
// window holds, up to the largest side.
TEST(GlDeviceScaled, AFrameFollowingTheWindowIsDrawnAtTheSizeItWasShownAt) {
    auto real = offscreen_windows().create_context();
    ASSERT_NE(real, nullptr);
    auto window = std::make_shared<PretendWindowContext>(real);
    window->width_ = 1920;
    window->height_ = 1080;
    auto device = take(gl_device_create(window, windowed_parameters(D3DFMT_X8R8G8B8, 1024, 768), {},
                                        {.as_shown = true, .largest_side = 2048}));
    ASSERT_NE(device, nullptr);
    struct Step {
        const char* what;
        int window_width, window_height;
        std::optional<RECT> destination;
        UINT width, height;  // the next frame's
    };
    const Step steps[] = {
        {"covering a 1920x1080 screen", 1920, 1080, std::nullopt, 1440, 1080},
        {"in a window's rectangle", 1200, 500, RECT{267, 0, 933, 500}, 666, 500},
        {"smaller than the show's own", 300, 200, std::nullopt, 266, 200},
        {"past the largest side", 3840, 2160, std::nullopt, 2048, 1536},
    };
    const std::vector<BYTE> red{0, 0, 0xFF};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        window->width_ = step.window_width;
        window->height_ = step.window_height;
        device->Present(nullptr, step.destination ? &*step.destination : nullptr, nullptr, nullptr);
        auto back_buffer = back_buffer_of(*device);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(back_buffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Width, step.width);
        EXPECT_EQ(desc.Height, step.height);
        // The whole frame is drawn at it.
        draw_scene(*device, 0xFF0000FF, 0xFFFF0000);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
        auto image = image_surface(*device, desc.Width, desc.Height, D3DFMT_X8R8G8B8);
        ASSERT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
        EXPECT_EQ(text_of(rectangle_of(*image, red)), text_of(RECT{0, 0, LONG(step.width), LONG(step.height)}));
    }
}

// A window that cannot be seen is not drawn in: from the frame after it was
// found hidden, clears and draws leave the back buffer as it was, and
// nothing is shown; each frame lets time go by instead. Drawing starts again
// with the frame after it is seen again.
TEST(GlDeviceScaled, NothingIsDrawnWhileTheWindowCannotBeSeen) {
    auto real = offscreen_windows().create_context();
    ASSERT_NE(real, nullptr);
    auto window = std::make_shared<PretendWindowContext>(real);
    auto device = take(gl_device_create(window, windowed_parameters(D3DFMT_X8R8G8B8, 1024, 768), {}));
    ASSERT_NE(device, nullptr);
    auto back_buffer = back_buffer_of(*device);
    auto image = image_surface(*device, 1024, 768, D3DFMT_X8R8G8B8);
    const auto quad_color = [&] {
        EXPECT_EQ(device->CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
        return color_at(*image, 15, 25);
    };
    const std::vector<BYTE> red{0, 0, 0xFF}, green{0, 0xFF, 0};

    draw_scene(*device, 0xFF000000, 0xFFFF0000);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(quad_color(), red);
    EXPECT_EQ(window->swaps, 1);

    window->shown = false;
    device->Present(nullptr, nullptr, nullptr, nullptr);  // the frame drawn before it was hidden
    EXPECT_EQ(window->swaps, 2);
    EXPECT_EQ(window->idles, 1);
    draw_scene(*device, 0xFF000000, 0xFF0000FF);
    EXPECT_EQ(quad_color(), red);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(window->swaps, 2);
    EXPECT_EQ(window->idles, 2);

    window->shown = true;
    draw_scene(*device, 0xFF000000, 0xFF0000FF);  // still hidden when this frame began
    EXPECT_EQ(quad_color(), red);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(window->swaps, 2);
    draw_scene(*device, 0xFF000000, 0xFF00FF00);
    EXPECT_EQ(quad_color(), green);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(window->swaps, 3);
    EXPECT_EQ(window->idles, 2);
}

TEST(GlDeviceScaled, SoftwareRenderersAreToldByName) {
    for (const char* name :
         {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Google SwiftShader",
          "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
          "Microsoft Basic Render Driver", "Software Rasterizer", "GDI Generic"})
        EXPECT_TRUE(is_software_renderer(name)) << name;
    for (const char* name :
         {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)",
          "NVIDIA GeForce RTX 3060/PCIe/SSE2", "ANGLE (Intel, Intel(R) UHD Graphics 630, OpenGL 4.6)"})
        EXPECT_FALSE(is_software_renderer(name)) << name;
}

}  // namespace
