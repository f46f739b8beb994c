#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>

#include "backends/gl/gl_d3d8.h"
#include "backends/gl/gl_resources.h"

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

// It holds the context made on the show's window when it was created, which
// told it what OpenGL draws here, and hands it to the device it creates.
class GlDirect3D final : public IDirect3D8 {
public:
    GlDirect3D(std::shared_ptr<GlContext> context, GlWindowSystem& windows, PresentHook present_hook,
               GlDrawing drawing)
        : context_(std::move(context)),
          max_point_size_(max_point_size()),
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
        if (!parameters->Windowed) windows_.cover_display();
        *device = gl_device_create(context_, *parameters, present_hook_, drawing_);
        return *device ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

private:
    std::shared_ptr<GlContext> context_;
    float max_point_size_;
    GlWindowSystem& windows_;
    PresentHook present_hook_;
    GlDrawing drawing_;
};

}  // namespace

Direct3DFactory gl_direct3d_factory(GlWindowSystem& windows, PresentHook present_hook, GlDrawing drawing) {
    return [&windows, present_hook = std::move(present_hook), drawing](UINT sdk_version) -> IDirect3D8* {
        if (sdk_version != D3D_SDK_VERSION) return nullptr;
        std::shared_ptr<GlContext> context = windows.create_context();
        return context ? new GlDirect3D(std::move(context), windows, present_hook, drawing) : nullptr;
    };
}
