// SPDX-License-Identifier: Zlib
#include "display/device.h"

#include <cstdint>
#include <list>

#include "platform/screen_size.h"

// Both interfaces are owned here and are null until a create function sets them. A create function
// that fails after this pointer is set leaves it set, and device_release lets it go.
IDirect3D8* direct3d = nullptr;
IDirect3DDevice8* device = nullptr;
// Written together with device, so it tells how the current device was made; device_release leaves
// it as it is.
DWORD vertex_processing_mode = 0;

namespace {

constexpr UINT kWidth = kScreenWidth;
constexpr UINT kHeight = kScreenHeight;
constexpr std::uint32_t kSoftwareKeyBit = 0x80000000u;

// A 1024×768 display mode that passed every test, with what the device needs.
struct ModeCandidate {
    D3DDISPLAYMODE mode;
    DWORD vertex_processing;
    std::int32_t sort_key;
    D3DFORMAT depth_format;
};

// Hardware transform and lighting gives mixed processing, or hardware
// processing when the device can also draw points larger than one pixel.
DWORD choose_vertex_processing(const D3DCAPS8& caps) {
    if (!(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    return caps.MaxPointSize > 1.0f ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_MIXED_VERTEXPROCESSING;
}

// Two questions, both of which must be answered yes: whether the adapter offers the depth format
// at all in this display format, and whether it works with a render target of that format. The
// display format is passed twice to the second because the back buffer has the same one. Needs
// direct3d to be set.
bool depth_format_fits(D3DFORMAT display_format, D3DFORMAT depth_format) {
    return direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, display_format, D3DUSAGE_DEPTHSTENCIL,
                                       D3DRTYPE_SURFACE, depth_format) == D3D_OK &&
           direct3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, display_format, display_format,
                                            depth_format) == D3D_OK;
}

// D32 when it fits, else D16, else none (D3DFMT_UNKNOWN).
D3DFORMAT choose_depth_format(D3DFORMAT display_format) {
    if (depth_format_fits(display_format, D3DFMT_D32)) return D3DFMT_D32;
    if (depth_format_fits(display_format, D3DFMT_D16)) return D3DFMT_D16;
    return D3DFMT_UNKNOWN;
}

bool mode_passes(const D3DDISPLAYMODE& mode) {
    // The format test is a numeric range over the enumeration, R8G8B8 (20) to A4R4G4B4 (26). The
    // refresh rate is held to 255 so that it fits the eight bits sort_key gives it.
    return mode.Width == kWidth && mode.Height == kHeight && mode.Format >= D3DFMT_R8G8B8 &&
           mode.Format <= D3DFMT_A4R4G4B4 &&
           direct3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, mode.Format, FALSE) == D3D_OK &&
           mode.RefreshRate <= 255;
}

std::int32_t sort_key(std::uint32_t software_bit, const D3DDISPLAYMODE& mode, D3DFORMAT depth_format) {
    // From the top: software bit, format, refresh rate, depth format. X8R8G8B8 (22) at 60 Hz with
    // D32 (71) gives 22 * 65536 + 60 * 256 + 71 = 1457223, which sorts ahead of the same format at
    // 75 Hz and of R5G6B5 (23) at any rate. The software bit lands on the sign, so those keys are
    // negative.
    return static_cast<std::int32_t>(software_bit | mode.Format << 16 | mode.RefreshRate << 8 | depth_format);
}

// Keeps the list in ascending key order; a new candidate goes ahead of those
// with an equal key.
void insert_candidate(std::list<ModeCandidate>& candidates, const ModeCandidate& candidate) {
    auto position = candidates.begin();
    while (position != candidates.end() && position->sort_key < candidate.sort_key) ++position;
    candidates.insert(position, candidate);
}

// A failed query leaves the capabilities cleared: no hardware transform.
DWORD adapter_vertex_processing() {
    D3DCAPS8 caps{};
    direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    return choose_vertex_processing(caps);
}

// Takes the parameters by value because CreateDevice gets a pointer it may write through. The
// globals change only on success, so after a failure the caller can go on to another candidate.
bool create_device(HWND window, DWORD vertex_processing, D3DPRESENT_PARAMETERS parameters) {
    IDirect3DDevice8* created = nullptr;
    if (direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, vertex_processing, &parameters, &created) !=
        D3D_OK)
        return false;
    device = created;
    vertex_processing_mode = vertex_processing;
    return true;
}

D3DPRESENT_PARAMETERS presentation_parameters(const ModeCandidate& candidate) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kWidth;
    parameters.BackBufferHeight = kHeight;
    parameters.BackBufferFormat = candidate.mode.Format;
    // Direct3D 8 takes 0 as one back buffer, which is also the only number the copying swap effect
    // of the windowed variant allows.
    parameters.BackBufferCount = 0;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    // The back buffer's contents are undefined after each present, so a frame cannot build on the
    // one before.
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // With no window named here, Direct3D uses the focus window handed to CreateDevice.
    parameters.hDeviceWindow = nullptr;
    parameters.Windowed = FALSE;
    // The device makes and owns the depth surface itself, so there is none to release separately.
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = candidate.depth_format;
    parameters.Flags = 0;
    parameters.FullScreen_RefreshRateInHz = candidate.mode.RefreshRate;
    parameters.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

// The same in a window, on the desktop's mode.
D3DPRESENT_PARAMETERS windowed_presentation_parameters(const ModeCandidate& desktop) {
    D3DPRESENT_PARAMETERS parameters = presentation_parameters(desktop);
    parameters.Windowed = TRUE;
    // Only a copying swap chain presents into part of a window (the frame
    // between its bars); it does not wait for the retrace either.
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    // A window has no refresh rate or presentation interval of its own.
    parameters.FullScreen_RefreshRateInHz = 0;
    // Direct3D 8 refuses any other interval for a windowed device, so the immediate one set for
    // full screen has to be undone.
    parameters.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return parameters;
}

}  // namespace

// Returns null on success and otherwise the message for the failure. Every usable mode is gathered
// and sorted first, and only then is a device tried.
const char* device_create(HWND window) {
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d) return "DirectX 8 needed";

    const auto mode_count = static_cast<INT>(direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT));
    const DWORD vertex_processing = adapter_vertex_processing();
    const std::uint32_t software_bit = vertex_processing == D3DCREATE_SOFTWARE_VERTEXPROCESSING ? kSoftwareKeyBit : 0;

    std::list<ModeCandidate> candidates;
    for (INT i = 0; i < mode_count; ++i) {
        // Zeroed so that a query that fills in nothing leaves a width of 0, which mode_passes
        // turns down.
        D3DDISPLAYMODE mode{};
        direct3d->EnumAdapterModes(D3DADAPTER_DEFAULT, static_cast<UINT>(i), &mode);
        if (!mode_passes(mode)) continue;
        const D3DFORMAT depth_format = choose_depth_format(mode.Format);
        if (depth_format == D3DFMT_UNKNOWN) continue;
        insert_candidate(candidates,
                         {mode, vertex_processing, sort_key(software_bit, mode, depth_format), depth_format});
    }

    // The lowest key is tried first and the first device that can be made ends the search. An
    // empty list falls straight through to the error.
    for (const ModeCandidate& candidate : candidates)
        if (create_device(window, candidate.vertex_processing, presentation_parameters(candidate))) return nullptr;
    return kNoValidVideoMode;
}

const char* device_create_windowed(HWND window) {
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d) return "DirectX 8 needed";

    D3DDISPLAYMODE desktop{};
    if (direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop) != D3D_OK) return kNoValidVideoMode;
    const DWORD vertex_processing = adapter_vertex_processing();
    // TRUE asks about windowed use. The desktop is not put through mode_passes, so its size and
    // refresh rate are not limited here.
    if (direct3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, desktop.Format, desktop.Format, TRUE) != D3D_OK)
        return kNoValidVideoMode;
    const D3DFORMAT depth_format = choose_depth_format(desktop.Format);
    if (depth_format == D3DFMT_UNKNOWN) return kNoValidVideoMode;
    // The key is 0 because this single candidate never enters a sorted list; it only carries the
    // format and depth format to the presentation parameters.
    const ModeCandidate candidate{desktop, vertex_processing, 0, depth_format};
    if (!create_device(window, vertex_processing, windowed_presentation_parameters(candidate)))
        return kNoValidVideoMode;
    return nullptr;
}

// The device goes before the interface that made it. Clearing both pointers makes a second call do
// nothing, and the null tests cover a creation that stopped halfway.
void device_release() {
    if (device) device->Release();
    device = nullptr;
    if (direct3d) direct3d->Release();
    direct3d = nullptr;
}

// Needs a device. The one value also goes to the mip filter, so D3DTEXF_LINEAR blends between mip
// levels as well as between texels.
void set_stage0_filters(DWORD filter) {
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, filter);
}
