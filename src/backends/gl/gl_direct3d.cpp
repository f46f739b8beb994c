#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "backends/gl/gl_d3d8.h"
#include "backends/gl/gl_device.h"
#include "backends/gl/gl_resources.h"

namespace {

constexpr D3DDISPLAYMODE kModes[] = {
    {kBackBufferWidth, kBackBufferHeight, 0, D3DFMT_X8R8G8B8},
    {kBackBufferWidth, kBackBufferHeight, 0, D3DFMT_R5G6B5},
};

bool is_display_format(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5; }

bool is_depth_format(D3DFORMAT format) { return format == D3DFMT_D32 || format == D3DFMT_D16; }

bool is_texture_format(D3DFORMAT format) { return GlTexture::supports(format); }

// Makes and drops an OpenGL 3.3 core context on a hidden window, so that a
// machine without one is told at Direct3DCreate8; returns the largest point
// size, or 0 when there is no such context.
float probe_core_context() {
    gl_request_core_context();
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

class GlDirect3D final : public IDirect3D8 {
public:
    GlDirect3D(float max_point_size, const SdlHost& host) : max_point_size_(max_point_size), host_(host) {}

    UINT GetAdapterModeCount(UINT adapter) override { return adapter == D3DADAPTER_DEFAULT ? std::size(kModes) : 0; }

    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* display_mode) override {
        if (adapter != D3DADAPTER_DEFAULT || mode >= std::size(kModes) || !display_mode) return D3DERR_INVALIDCALL;
        *display_mode = kModes[mode];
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
        if (parameters->BackBufferWidth != kBackBufferWidth || parameters->BackBufferHeight != kBackBufferHeight ||
            !is_display_format(parameters->BackBufferFormat) || parameters->BackBufferCount > 1)
            return D3DERR_INVALIDCALL;
        if (parameters->EnableAutoDepthStencil && !is_depth_format(parameters->AutoDepthStencilFormat))
            return D3DERR_INVALIDCALL;
        SDL_Window* window = host_.window();
        if (!window) {
            std::fprintf(stderr, "veltrane: there is no window to draw into.\n");
            return D3DERR_NOTAVAILABLE;
        }
        *device = gl_device_create(window, *parameters);
        return *device ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

private:
    float max_point_size_;
    const SdlHost& host_;
};

}  // namespace

SdlWindowSetup gl_window_setup() { return {SDL_WINDOW_OPENGL, gl_request_core_context}; }

Direct3DFactory gl_direct3d_factory(const SdlHost& host) {
    return [&host](UINT sdk_version) -> IDirect3D8* {
        if (sdk_version != D3D_SDK_VERSION || !sdl_video_available()) return nullptr;
        float max_point_size = probe_core_context();
        return max_point_size > 0.0f ? new GlDirect3D(max_point_size, host) : nullptr;
    };
}
