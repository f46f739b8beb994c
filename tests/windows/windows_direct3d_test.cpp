// SPDX-License-Identifier: Zlib
// Our wrapper around the system's Direct3D 8, on a real (or Wine's) device:
// where a window's frame is placed in the back buffer, and a frame drawn at
// twice the show's size, read back, with everything the show draws where the
// scale puts it (positions from memory and from a vertex buffer whose copy
// keeps what a later lock leaves alone, cleared rectangles, point sizes); a
// frame larger than the device draws is refused, with the reason. Needs a
// display. Exit status 0 when every check holds.
#include <windows.h>

#include <d3d8.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backends/windows/frame_placement.h"
#include "backends/windows/windows_direct3d.h"
#include "platform/com_ref.h"
#include "platform/frame_fit.h"
#include "platform/install.h"

namespace {

// Each failed check adds one, and main turns any count above zero into exit status 1.
int failures = 0;

// A failed check is only counted and the run goes on, so callers must guard for themselves any
// step that needs what was checked.
void check(bool holds, const std::string& what) {
    std::printf("%s: %s\n", holds ? "ok" : "FAILED", what.c_str());
    if (!holds) ++failures;
}

// As printf formats it.
std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 511 characters, because vsnprintf never writes past the buffer. The format
// attribute on the declaration above makes the compiler match the arguments to the format.
std::string text(const char* format, ...) {
    char line[512];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

std::string placement_text(const FramePlacement& p) {
    return text("%dx%d at (%d,%d) of %dx%d", p.frame.frame_width, p.frame.frame_height, p.left, p.top, p.area_width,
                p.area_height);
}

void placements_follow_the_window() {
    struct Case {
        const char* what;
        int client_width, client_height;
        bool sharp;
        int back_buffer_width, back_buffer_height;
        FramePlacement expected;
    };
    // The show's own 1024x768 is the same in every case, so a case names only the drawn size, the
    // offset and the area.
    const auto placed = [](int width, int height, int left, int top, int area_width, int area_height) {
        return FramePlacement{{1024, 768, width, height}, left, top, area_width, area_height};
    };
    // Sharp at 1920x1080: the height allows 1080 * 4 / 3 = 1440 across, which leaves (1920 - 1440)
    // / 2 = 240 on the left. Scaled keeps 768 rows, so the area is 768 * 1920 / 1080 = 1365 wide.
    // A 3840x1080 window is wider than the back buffer, so everything halves to 1920x540 and the
    // frame to 720x540.
    const Case cases[] = {
        {"sharp, covering a 1920x1080 screen", 1920, 1080, true, 1920, 1080, placed(1440, 1080, 240, 0, 1920, 1080)},
        {"scaled, covering a 1920x1080 screen", 1920, 1080, false, 1920, 1080, placed(1024, 768, 171, 0, 1365, 768)},
        {"sharp, a 1024x768 window", 1024, 768, true, 1920, 1080, placed(1024, 768, 0, 0, 1024, 768)},
        {"scaled, a 1024x768 window", 1024, 768, false, 1920, 1080, placed(1024, 768, 0, 0, 1024, 768)},
        {"sharp, a 1200x500 window", 1200, 500, true, 1920, 1080, placed(666, 500, 267, 0, 1200, 500)},
        {"sharp, a tall 600x1000 window", 600, 1000, true, 1920, 1080, placed(600, 450, 0, 275, 600, 1000)},
        // Larger than any screen: all of it drawn smaller, alike.
        {"sharp, a 3840x1080 window", 3840, 1080, true, 1920, 1080, placed(720, 540, 600, 0, 1920, 540)},
        // So wide that the show's own size does not fit either.
        {"scaled, a 3000x300 window", 3000, 300, false, 1920, 1080, placed(256, 192, 832, 0, 1920, 192)},
    };
    for (const Case& c : cases) {
        // The rectangle from fit_frame goes straight into place_frame, so each case checks the two
        // together, and a change of rounding in either can show up here.
        const RECT shown = fit_frame(c.client_width, c.client_height, 1024, 768);
        const FramePlacement placement = place_frame(c.client_width, c.client_height, shown, 1024, 768,
                                                     c.back_buffer_width, c.back_buffer_height, c.sharp);
        check(placement == c.expected, text("%s: %s, expected %s", c.what, placement_text(placement).c_str(),
                                            placement_text(c.expected).c_str()));
    }
}

// The field order is fixed by kColourFvf: Direct3D reads four floats and then the diffuse colour,
// so fields can't be reordered or added without changing the format too.
struct ColourVertex {
    float x, y, z, rhw;
    DWORD colour;
};
// XYZRHW marks the positions as screen coordinates already, so no world, view or projection matrix
// takes part in where a quad lands.
constexpr DWORD kColourFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

void set_quad(ColourVertex* quad, float left, float top, float right, float bottom, DWORD colour) {
    // The corners are in triangle strip order: the first three make one triangle and the last
    // three the other, so two primitives cover the rectangle.
    const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (int i = 0; i < 4; ++i) quad[i] = ColourVertex{corners[i][0], corners[i][1], 0.5f, 1.0f, colour};
}

// The back buffer as 0xRRGGBB per pixel, rows top-down.
struct Pixels {
    // The sizes stay 0 and rgb stays empty until read_back succeeds. at() checks no bounds, so x
    // and y must lie inside the frame.
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// Returns false, leaving pixels untouched, when any step fails. The back buffer is copied to an
// image surface first because make_device doesn't ask for a lockable one.
bool read_back(IDirect3DDevice8& device, Pixels& pixels) {
    ComRef<IDirect3DSurface8> back_buffer, image;
    D3DSURFACE_DESC desc{};
    // The order matters, since each call uses what the one before it filled in, and || stops at
    // the first failure. Only the two 32-bit formats are let through because the rows are read as
    // one 32-bit word per pixel. The image takes the back buffer's own format, as CopyRects
    // doesn't convert.
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back_buffer.out()) != D3D_OK ||
        back_buffer->GetDesc(&desc) != D3D_OK || (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) ||
        device.CreateImageSurface(desc.Width, desc.Height, desc.Format, image.out()) != D3D_OK ||
        device.CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr) != D3D_OK)
        return false;
    D3DLOCKED_RECT locked{};
    if (image->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return false;
    pixels.width = static_cast<int>(desc.Width);
    pixels.height = static_cast<int>(desc.Height);
    pixels.rgb.resize(static_cast<std::size_t>(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        // Pitch counts bytes and may be more than four times the width, so the row is found by
        // byte arithmetic before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(locked.pBits) +
                                                                 static_cast<std::ptrdiff_t>(y) * locked.Pitch);
        // The mask drops the top byte, which is alpha or unused, so colours compare equal whatever
        // it holds.
        for (int x = 0; x < pixels.width; ++x)
            pixels.rgb[static_cast<std::size_t>(y) * pixels.width + x] = row[x] & 0xFFFFFF;
    }
    image->UnlockRect();
    return true;
}

// The smallest rectangle holding every pixel of the colour; empty for none.
RECT extent_of(const Pixels& pixels, std::uint32_t colour) {
    // Starts inside out, so the first match sets all four sides. With no match in a 2048x1536
    // frame the result stays [2048,0)x[1536,0), which equals no expected rectangle.
    RECT extent{pixels.width, pixels.height, 0, 0};
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.at(x, y) == colour) {
                extent.left = std::min<LONG>(extent.left, x);
                extent.top = std::min<LONG>(extent.top, y);
                // Right and bottom are exclusive: a single pixel at (5, 7) gives [5,6)x[7,8).
                extent.right = std::max<LONG>(extent.right, x + 1);
                extent.bottom = std::max<LONG>(extent.bottom, y + 1);
            }
    return extent;
}

std::string rect_text(const RECT& r) { return text("[%ld,%ld)x[%ld,%ld)", r.left, r.right, r.top, r.bottom); }

// The colour must match exactly, and one stray pixel of it anywhere widens the extent and fails
// the check.
void check_extent(const Pixels& pixels, std::uint32_t colour, const RECT& expected, const char* what) {
    const RECT extent = extent_of(pixels, colour);
    check(EqualRect(&extent, &expected) != 0,
          text("%s: %s, expected %s", what, rect_text(extent).c_str(), rect_text(expected).c_str()));
}

// WS_POPUP gives a window without border or title, so its client area is the full 1024x768. The
// result is null when the window can't be made.
HWND make_window() {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "VeltraneTest";
    RegisterClassA(&window_class);
    return CreateWindowExA(0, "VeltraneTest", "test", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                           window_class.hInstance, nullptr);
}

// A device asked for as the show asks for one in a window, 1024x768, from a
// factory drawing every frame at the size given.
ComRef<IDirect3DDevice8> make_device(HWND window, int width, int height) {
    // Must come before Direct3DCreate8, so that the factory is installed when it is called. The
    // returned device outlives both this object and direct3d.
    const InstalledPlatform platform({.direct3d = windows_direct3d_factory({.width = width, .height = height})});
    ComRef<IDirect3D8> direct3d(Direct3DCreate8(D3D_SDK_VERSION));
    ComRef<IDirect3DDevice8> device;
    D3DDISPLAYMODE desktop{};
    // An empty reference is how every failure here is reported, and callers test for it.
    if (!direct3d || direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop) != D3D_OK) return device;
    D3DPRESENT_PARAMETERS parameters{};
    // Always the show's size, whatever width and height are: the larger frame comes only from the
    // factory's setting.
    parameters.BackBufferWidth = 1024;
    parameters.BackBufferHeight = 768;
    // A windowed Direct3D 8 device has to draw in the desktop's format, which is why the display
    // mode is asked for first.
    parameters.BackBufferFormat = desktop.Format;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.Windowed = TRUE;
    direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                           device.out());
    return device;
}

// Without alpha, as Pixels stores them; the drawing calls add 0xFF000000.
constexpr DWORD kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

void twice_the_size_is_drawn_twice_as_large(HWND window) {
    ComRef<IDirect3DDevice8> device = make_device(window, 2048, 1536);
    check(static_cast<bool>(device), "a device drawing at 2048x1536 is made");
    if (!device) return;

    ComRef<IDirect3DVertexBuffer8> buffer;
    check(device->CreateVertexBuffer(4 * sizeof(ColourVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kColourFvf,
                                     D3DPOOL_DEFAULT, buffer.out()) == D3D_OK,
          "a vertex buffer of screen vertices is made");
    // Every field once, as the scroller writes z and rhw once...
    BYTE* locked = nullptr;
    // A discarding lock may hand back fresh memory with nothing useful in it, so every field of
    // all four vertices has to be written here.
    if (buffer->Lock(0, 0, &locked, D3DLOCK_DISCARD) == D3D_OK) {
        set_quad(reinterpret_cast<ColourVertex*>(locked), 0.0f, 0.0f, 1.0f, 1.0f, 0xFF000000 | kBlue);
        buffer->Unlock();
    }
    // ... then the positions alone, without discarding.
    if (buffer->Lock(0, 0, &locked, 0) == D3D_OK) {
        // z, rhw and the colour are left as the first lock wrote them. If they were lost, the blue
        // quad would be missing or misplaced in the checks below.
        auto* quad = reinterpret_cast<ColourVertex*>(locked);
        // The fractions show whether scaling comes before rounding. 340.5 doubles to 681, the
        // expected right edge; rounding up to 341 first would give 682.
        const float corners[4][2] = {{300.0f, 40.0f}, {340.5f, 40.0f}, {300.0f, 60.25f}, {340.5f, 60.25f}};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = corners[i][0];
            quad[i].y = corners[i][1];
        }
        buffer->Unlock();
    }

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // With culling off the winding of the strips doesn't matter, and no depth test is wanted
    // because make_device asks for no depth buffer.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // SetRenderState takes a DWORD, so the float goes in as its bit pattern; a plain conversion
    // would pass the integer 4, which read as a float is almost zero.
    device->SetRenderState(D3DRS_POINTSIZE, std::bit_cast<DWORD>(4.0f));
    DWORD point_size = 0;
    device->GetRenderState(D3DRS_POINTSIZE, &point_size);
    // The point is drawn 8 pixels wide, yet the state must still read back as 4: the scale stays
    // hidden from the caller.
    check(std::bit_cast<float>(point_size) == 4.0f, "the point size reads back as the show set it");

    device->BeginScene();
    // The whole frame goes black first, so that none of the four colours looked for can be left
    // over; the white rectangle has to come after it.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const D3DRECT cleared{500, 100, 520, 110};
    device->Clear(1, &cleared, D3DCLEAR_TARGET, 0xFF000000 | kWhite, 1.0f, 0);
    device->SetTexture(0, nullptr);
    device->SetVertexShader(kColourFvf);
    ColourVertex quad[4];
    set_quad(quad, 10.0f, 20.0f, 110.0f, 70.5f, 0xFF000000 | kRed);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColourVertex));
    // Set after the DrawPrimitiveUP above, because that call clears stream 0.
    device->SetStreamSource(0, buffer.get(), sizeof(ColourVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // The centre doubles to (1400, 600) and the size to 8, so the point covers 1396 to 1404 across
    // and 596 to 604 down.
    const ColourVertex point{700.0f, 300.0f, 0.5f, 1.0f, 0xFF000000 | kGreen};
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(ColourVertex));
    device->EndScene();

    Pixels pixels;
    check(read_back(*device.get(), pixels) && pixels.width == 2048 && pixels.height == 1536,
          "the frame reads back at 2048x1536");
    // Without pixels the extents would only add four failures that say nothing new.
    if (pixels.rgb.empty()) return;
    // Pixel i shows what lies at i / 2: the quad [10, 110) x [20, 70.5) is
    // [20, 220) x [40, 141).
    check_extent(pixels, kRed, RECT{20, 40, 220, 141}, "a quad from memory lands at twice its place");
    check_extent(pixels, kBlue, RECT{600, 80, 681, 121}, "a quad from the buffer, its z and rhw kept, lands there too");
    check_extent(pixels, kWhite, RECT{1000, 200, 1040, 220}, "a cleared rectangle is twice as large");
    check_extent(pixels, kGreen, RECT{1396, 596, 1404, 604}, "a point of 4 is 8 pixels wide");
}

void a_frame_larger_than_drawn_is_refused(HWND window) {
    std::string said;
    // said is declared first so that it outlives the callback that refers to it. The message has
    // to arrive here even while make_device has its own platform installed, which names no message
    // handler.
    const InstalledPlatform platform(
        {.messages = [&said](const char*, MessageLevel, const char* message) { said += message; }});
    const ComRef<IDirect3DDevice8> device = make_device(window, 8192, 6144);
    // A missing device alone proves little, since make_device returns one for any failure; the
    // size in the message ties it to the refusal.
    check(!device && said.find("8192x6144") != std::string::npos,
          text("a frame of 8192x6144 is refused, with why: \"%s\"", said.c_str()));
}

}  // namespace

int main() {
    placements_follow_the_window();
    const HWND window = make_window();
    check(window != nullptr, "a window to draw in");
    if (window) {
        // Both tests share the window in turn, and each one's device is released when it returns,
        // before the window is destroyed.
        twice_the_size_is_drawn_twice_as_large(window);
        a_frame_larger_than_drawn_is_refused(window);
        DestroyWindow(window);
    }
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
