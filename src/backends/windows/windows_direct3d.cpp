// SPDX-License-Identifier: Zlib
#include "backends/windows/windows_direct3d.h"

#include <algorithm>
#include <utility>

#include "backends/windows/com_object.h"
#include "backends/windows/frame_placement.h"
#include "backends/windows/software_rasteriser.h"
#include "backends/windows/windows_device.h"
#include "platform/com_ref.h"
#include "platform/frame_fit.h"
#include "platform/messages.h"

namespace {

// The largest point the show draws, its sprites, in its own pixels: a frame
// S times as large needs points S times as wide.
constexpr float kLargestShowPoint = 32.0f;

using Direct3DCreate8Function = IDirect3D8*(WINAPI*)(UINT);

// The system's, from d3d8.dll found as an import would be.
Direct3DCreate8Function system_direct3d_create() {
    static const Direct3DCreate8Function create = [] {
        const HMODULE library = LoadLibraryA("d3d8.dll");
        // Through the generic function type, which every function pointer may be cast from.
        return library ? reinterpret_cast<Direct3DCreate8Function>(
                             reinterpret_cast<void (*)()>(GetProcAddress(library, "Direct3DCreate8")))
                       : nullptr;
    }();
    return create;
}

struct Size {
    int width = 0, height = 0;
};

// The longest side of a frame the device draws: kLargestFrameSide, or the
// largest texture's side where that is less (Direct3D 8 names no largest
// back buffer; render targets are held to the textures' sizes).
int largest_frame_side(const D3DCAPS8& caps) {
    int side = kLargestFrameSide;
    if (caps.MaxTextureWidth > 0) side = std::min(side, static_cast<int>(caps.MaxTextureWidth));
    if (caps.MaxTextureHeight > 0) side = std::min(side, static_cast<int>(caps.MaxTextureHeight));
    return side;
}

BOOL CALLBACK note_screen(HMONITOR, HDC, RECT* screen, LPARAM largest) {
    Size& size = *reinterpret_cast<Size*>(largest);
    size.width = std::max<int>(size.width, screen->right - screen->left);
    size.height = std::max<int>(size.height, screen->bottom - screen->top);
    return TRUE;
}

// A back buffer for a window on any screen here: as wide as the widest, as
// high as the highest, within the largest side, and never smaller than the
// show's own frame.
Size back_buffer_for_screens(Size show, int largest_side) {
    Size largest = show;
    EnumDisplayMonitors(nullptr, nullptr, note_screen, reinterpret_cast<LPARAM>(&largest));
    return Size{std::max(std::min(largest.width, largest_side), show.width),
                std::max(std::min(largest.height, largest_side), show.height)};
}

// The largest frame of the show's shape a back buffer holds.
Size largest_frame_in(Size back_buffer, Size show) {
    const RECT frame = fit_frame(back_buffer.width, back_buffer.height, show.width, show.height);
    return Size{frame.right - frame.left, frame.bottom - frame.top};
}

float largest_scale(Size show, Size frame) {
    return std::max(static_cast<float>(frame.width) / static_cast<float>(show.width),
                    static_cast<float>(frame.height) / static_cast<float>(show.height));
}

bool points_fit(const D3DCAPS8& caps, float scale) { return kLargestShowPoint * scale <= caps.MaxPointSize; }

// A device asked for full screen, in a window instead: the window the show
// made, covering its screen, with a back buffer of another size than the
// display mode's. Presents do not wait for the retrace, as the show asks.
void make_windowed(D3DPRESENT_PARAMETERS& parameters, D3DFORMAT desktop_format) {
    parameters.Windowed = TRUE;
    parameters.BackBufferFormat = desktop_format;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
}

// What the system is asked for, and what our device makes of it.
struct DevicePlan {
    D3DPRESENT_PARAMETERS parameters;
    DeviceSetup setup;
};

class WindowsDirect3D final : public ComObject<IDirect3D8> {
public:
    WindowsDirect3D(IDirect3D8* system, WindowsDrawing drawing) : system_(system), drawing_(std::move(drawing)) {}

    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* initialize) override {
        return system_->RegisterSoftwareDevice(initialize);
    }
    UINT STDMETHODCALLTYPE GetAdapterCount() override { return system_->GetAdapterCount(); }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags,
                                                   D3DADAPTER_IDENTIFIER8* identifier) override {
        return system_->GetAdapterIdentifier(adapter, flags, identifier);
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter) override { return system_->GetAdapterModeCount(adapter); }
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, UINT index, D3DDISPLAYMODE* mode) override {
        return system_->EnumAdapterModes(adapter, index, mode);
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        return system_->GetAdapterDisplayMode(adapter, mode);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE device_type, D3DFORMAT display_format,
                                              D3DFORMAT back_buffer_format, BOOL windowed) override {
        return system_->CheckDeviceType(adapter, device_type, display_format, back_buffer_format, windowed);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE device_type, D3DFORMAT adapter_format,
                                                DWORD usage, D3DRESOURCETYPE resource_type,
                                                D3DFORMAT check_format) override {
        return system_->CheckDeviceFormat(adapter, device_type, adapter_format, usage, resource_type, check_format);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE device_type, D3DFORMAT surface_format,
                                                         BOOL windowed,
                                                         D3DMULTISAMPLE_TYPE multi_sample_type) override {
        return system_->CheckDeviceMultiSampleType(adapter, device_type, surface_format, windowed, multi_sample_type);
    }
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE device_type, D3DFORMAT adapter_format,
                                                     D3DFORMAT render_target_format,
                                                     D3DFORMAT depth_stencil_format) override {
        return system_->CheckDepthStencilMatch(adapter, device_type, adapter_format, render_target_format,
                                               depth_stencil_format);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE device_type, D3DCAPS8* caps) override {
        return system_->GetDeviceCaps(adapter, device_type, caps);
    }
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override { return system_->GetAdapterMonitor(adapter); }

    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behaviour,
                                           D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override {
        if (!parameters || !device)
            return system_->CreateDevice(adapter, type, focus_window, behaviour, parameters, device);
        *device = nullptr;
        D3DCAPS8 caps{};
        system_->GetDeviceCaps(adapter, type, &caps);
        const bool fixed_size = drawing_.width > 0 && drawing_.height > 0;
        const bool in_window = parameters->Windowed && !fixed_size;

        DevicePlan plan = plain_plan(*parameters);
        if (fixed_size && !plan_fixed_size(adapter, caps, plan)) return D3DERR_NOTAVAILABLE;
        const HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focus_window;
        const Size show{static_cast<int>(parameters->BackBufferWidth), static_cast<int>(parameters->BackBufferHeight)};
        if (in_window)
            plan_window(window, back_buffer_for_screens(show, largest_frame_side(caps)), caps, draws_sharp(adapter),
                        plan);
        IDirect3DDevice8* made = nullptr;
        HRESULT result = system_->CreateDevice(adapter, type, focus_window, behaviour, &plan.parameters, &made);
        if (result != D3D_OK && in_window) {
            say("windows", MessageLevel::Warning,
                "no device here has a back buffer of %ux%u: the window is drawn in one of %ux%u.",
                plan.parameters.BackBufferWidth, plan.parameters.BackBufferHeight, parameters->BackBufferWidth,
                parameters->BackBufferHeight);
            plan = plain_plan(*parameters);
            plan_window(window, show, caps, false, plan);
            result = system_->CreateDevice(adapter, type, focus_window, behaviour, &plan.parameters, &made);
        }
        if (result != D3D_OK) return result;
        if (drawing_.device_made) drawing_.device_made(focus_window);
        *device = windows_device_create(made, std::move(plan.setup));
        return D3D_OK;
    }

private:
    bool is_interface(REFIID riid) const override { return riid == IID_IDirect3D8; }

    // The device as asked for: the show's frame at its own size, presented
    // where the show says.
    DevicePlan plain_plan(const D3DPRESENT_PARAMETERS& parameters) const {
        const int width = static_cast<int>(parameters.BackBufferWidth);
        const int height = static_cast<int>(parameters.BackBufferHeight);
        FramePlacement placement;
        placement.frame = FrameScale{width, height, width, height};
        placement.area_width = width;
        placement.area_height = height;
        return DevicePlan{parameters, DeviceSetup{.placement = placement,
                                                  .back_buffer_width = width,
                                                  .back_buffer_height = height,
                                                  .draws = drawing_.draws,
                                                  .present_hook = drawing_.present_hook}};
    }

    // Every frame at the drawing's size, in the show's window: no display
    // mode of that size is to be had. False, said, when this Direct3D
    // cannot draw it.
    bool plan_fixed_size(UINT adapter, const D3DCAPS8& caps, DevicePlan& plan) {
        DeviceSetup& setup = plan.setup;
        const Size show{setup.placement.frame.show_width, setup.placement.frame.show_height};
        const Size frame{drawing_.width, drawing_.height};
        if (frame.width == show.width && frame.height == show.height) return true;
        const int largest_side = largest_frame_side(caps);
        if (std::max(frame.width, frame.height) > largest_side) {
            say("windows", MessageLevel::Error,
                "a frame of %dx%d is larger than this Direct3D draws: at most %d pixels a side.", frame.width,
                frame.height, largest_side);
            return false;
        }
        const float scale = largest_scale(show, frame);
        if (!points_fit(caps, scale)) {
            say("windows", MessageLevel::Error,
                "a frame of %dx%d needs points %g pixels wide, and this Direct3D draws them at most %g pixels wide.",
                frame.width, frame.height, kLargestShowPoint * scale, caps.MaxPointSize);
            return false;
        }
        D3DDISPLAYMODE desktop{};
        if (system_->GetAdapterDisplayMode(adapter, &desktop) != D3D_OK) return false;
        if (!plan.parameters.Windowed) make_windowed(plan.parameters, desktop.Format);
        plan.parameters.BackBufferWidth = static_cast<UINT>(frame.width);
        plan.parameters.BackBufferHeight = static_cast<UINT>(frame.height);
        setup.placement.frame.frame_width = setup.placement.area_width = setup.back_buffer_width = frame.width;
        setup.placement.frame.frame_height = setup.placement.area_height = setup.back_buffer_height = frame.height;
        setup.scaled = true;
        return true;
    }

    // In a window: the whole client area presented, the frame in it where
    // the window shows it; sharp, at that size. Sharp only where the sprites
    // fit the largest frame the back buffer holds, said otherwise.
    void plan_window(HWND window, Size back_buffer, const D3DCAPS8& caps, bool sharp, DevicePlan& plan) {
        DeviceSetup& setup = plan.setup;
        const Size show{setup.placement.frame.show_width, setup.placement.frame.show_height};
        const Size largest = largest_frame_in(back_buffer, show);
        if (sharp && !points_fit(caps, largest_scale(show, largest))) {
            say("windows", MessageLevel::Warning,
                "this Direct3D draws points at most %g pixels wide, too few for the show's sprites at %dx%d: the "
                "frame is drawn at %dx%d and scaled.",
                caps.MaxPointSize, largest.width, largest.height, show.width, show.height);
            sharp = false;
        }
        plan.parameters.BackBufferWidth = static_cast<UINT>(back_buffer.width);
        plan.parameters.BackBufferHeight = static_cast<UINT>(back_buffer.height);
        setup.scaled = true;
        setup.window = window;
        setup.sharp = sharp;
        setup.back_buffer_width = back_buffer.width;
        setup.back_buffer_height = back_buffer.height;
        RECT client{};
        GetClientRect(window, &client);
        const RECT shown = fit_frame(client.right, client.bottom, show.width, show.height);
        setup.placement = place_frame(client.right, client.bottom, shown, show.width, show.height, back_buffer.width,
                                      back_buffer.height, sharp);
    }

    bool draws_sharp(UINT adapter) {
        return drawing_.sharp == SharpDrawing::always ||
               (drawing_.sharp == SharpDrawing::on_hardware && !draws_in_software(*system_.get(), adapter));
    }

    ComRef<IDirect3D8> system_;
    WindowsDrawing drawing_;
};

}  // namespace

Direct3DFactory windows_direct3d_factory(WindowsDrawing drawing) {
    return [drawing = std::move(drawing)](UINT sdk_version) -> IDirect3D8* {
        const Direct3DCreate8Function create = system_direct3d_create();
        IDirect3D8* system = create ? create(sdk_version) : nullptr;
        return system ? new WindowsDirect3D(system, drawing) : nullptr;
    };
}
