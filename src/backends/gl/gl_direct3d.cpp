// SPDX-License-Identifier: Zlib
#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "backends/gl/gl_d3d8.h"
#include "backends/gl/gl_resources.h"
#include "platform/frame_fit.h"
#include "platform/messages.h"

namespace {

// The display modes the adapter offers: 1024×768 at 32 and 16 bits, at the
// default refresh rate. The device draws into a window of whatever size the
// desktop gives it; the mode names the back buffer's size.
constexpr D3DDISPLAYMODE kModes[] = {
    {1024, 768, 0, D3DFMT_X8R8G8B8},
    {1024, 768, 0, D3DFMT_R5G6B5},
};

bool is_display_format(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5; }

bool is_depth_format(D3DFORMAT format) { return format == D3DFMT_D32 || format == D3DFMT_D16; }

bool is_texture_format(D3DFORMAT format) { return GlTexture::supports(format); }

bool back_buffer_fits(const D3DPRESENT_PARAMETERS& parameters) {
    return parameters.BackBufferWidth > 0 && parameters.BackBufferHeight > 0 &&
           parameters.BackBufferWidth <= kLargestGlSide && parameters.BackBufferHeight <= kLargestGlSide &&
           is_display_format(parameters.BackBufferFormat) && parameters.BackBufferCount <= 1 &&
           (!parameters.EnableAutoDepthStencil || is_depth_format(parameters.AutoDepthStencilFormat));
}

// The largest point size the current context draws.
float max_point_size() {
    GLfloat range[2] = {0.0f, 0.0f};
#ifdef VELTRANE_OPENGL_ES
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
#else
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
#endif
    return range[1] > 0.0f ? range[1] : 1.0f;
}

// The longest side of a frame the current context draws: what its
// framebuffers and viewports take, and at most kLargestFrameSide.
int largest_frame_side() {
    GLint renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return std::max(std::min({kLargestFrameSide, renderbuffer, viewport[0], viewport[1]}), 1);
}

// How the devices draw: at a size of their own, or following the window;
// what draws here decides where the choice is the renderer's.
GlFrameSize frame_size_of(const GlDrawing& drawing, GlContext& context, int largest_side) {
    GlFrameSize size{.width = drawing.width, .height = drawing.height, .largest_side = largest_side};
    if (drawing.width > 0 && drawing.height > 0) return size;
    size.as_shown = drawing.sharp == SharpDrawing::always ||
                    (drawing.sharp == SharpDrawing::on_hardware && !is_software_renderer(context.renderer()));
    return size;
}

// The most the show's pixels may be scaled by: a fixed size's scale of the
// adapter's mode, or as much as the largest frame allows.
float largest_scale(const GlFrameSize& size) {
    const D3DDISPLAYMODE& mode = kModes[0];
    int width = 0, height = 0;
    if (size.width > 0 && size.height > 0) {
        width = size.width;
        height = size.height;
    } else if (size.as_shown) {
        const RECT largest = fit_frame(size.largest_side, size.largest_side, static_cast<int>(mode.Width),
                                       static_cast<int>(mode.Height));
        width = largest.right - largest.left;
        height = largest.bottom - largest.top;
    } else {
        return 1.0f;
    }
    return std::max(static_cast<float>(width) / static_cast<float>(mode.Width),
                    static_cast<float>(height) / static_cast<float>(mode.Height));
}

// It holds the context made on the show's window when it was created, which
// told it what OpenGL draws here, and hands it to the device it creates.
class GlDirect3D final : public IDirect3D8 {
public:
    GlDirect3D(std::shared_ptr<GlContext> context, GlWindowSystem& windows, PresentHook present_hook,
               const GlDrawing& drawing)
        : context_(std::move(context)),
          frame_size_(frame_size_of(drawing, *context_, largest_frame_side())),
          // Point sizes grow with the frame: the largest the show may ask
          // for is what OpenGL draws, divided by the largest scale.
          max_point_size_(max_point_size() / largest_scale(frame_size_)),
          windows_(windows),
          present_hook_(std::move(present_hook)),
          drawing_(drawing) {}

    UINT GetAdapterModeCount(UINT adapter) override { return adapter == D3DADAPTER_DEFAULT ? std::size(kModes) : 0; }

    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* display_mode) override {
        if (adapter != D3DADAPTER_DEFAULT || mode >= std::size(kModes) || !display_mode) return D3DERR_INVALIDCALL;
        *display_mode = kModes[mode];
        return D3D_OK;
    }

    // The desktop as this adapter sees it: it draws in 32 bits, and its one
    // size is the back buffer's (the window takes whatever the desktop gives).
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* display_mode) override {
        if (adapter != D3DADAPTER_DEFAULT || !display_mode) return D3DERR_INVALIDCALL;
        *display_mode = kModes[0];
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
        *caps = D3DCAPS8{D3DDEVTYPE_HAL, D3DADAPTER_DEFAULT, D3DDEVCAPS_HWTRANSFORMANDLIGHT, max_point_size_};
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format, D3DFORMAT back_buffer_format,
                            BOOL) override {
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        return is_display_format(display_format) && back_buffer_format == display_format ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                              D3DRESOURCETYPE resource_type, D3DFORMAT check_format) override {
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        if (!is_display_format(adapter_format)) return D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return resource_type == D3DRTYPE_SURFACE && is_depth_format(check_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return resource_type == D3DRTYPE_TEXTURE && is_texture_format(check_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                   D3DFORMAT render_target_format, D3DFORMAT depth_format) override {
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        return is_display_format(adapter_format) && is_display_format(render_target_format) &&
                       is_depth_format(depth_format)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice8** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !parameters) return D3DERR_INVALIDCALL;
        if (!back_buffer_fits(*parameters)) return D3DERR_INVALIDCALL;
        if (std::max(frame_size_.width, frame_size_.height) > frame_size_.largest_side) {
            say("gl", MessageLevel::Error,
                "a frame of %dx%d is larger than this OpenGL draws: at most %d pixels a side.", frame_size_.width,
                frame_size_.height, frame_size_.largest_side);
            return D3DERR_NOTAVAILABLE;
        }
        if (!parameters->Windowed) windows_.cover_display();
        *device = gl_device_create(context_, *parameters, present_hook_, frame_size_, drawing_.frames);
        return *device ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

private:
    std::shared_ptr<GlContext> context_;
    GlFrameSize frame_size_;
    float max_point_size_;
    GlWindowSystem& windows_;
    PresentHook present_hook_;
    GlDrawing drawing_;
};

}  // namespace

std::string GlContext::renderer() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}

Direct3DFactory gl_direct3d_factory(GlWindowSystem& windows, PresentHook present_hook, GlDrawing drawing) {
    return [&windows, present_hook = std::move(present_hook), drawing](UINT sdk_version) -> IDirect3D8* {
        if (sdk_version != D3D_SDK_VERSION) return nullptr;
        std::shared_ptr<GlContext> context = windows.create_context();
        return context ? new GlDirect3D(std::move(context), windows, present_hook, drawing) : nullptr;
    };
}
