// SPDX-License-Identifier: Zlib
#include "recording_device.h"

#include <cstdio>
#include <cstring>

#include "base/bit_cast.h"

namespace {

// Pads to eight uppercase digits so that log lines compare as plain text: 255 becomes 0x000000FF.
std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// %g drops trailing zeros and keeps six significant digits, so an expected log line says 1 for
// 1.0f and 0.5 for 0.5f.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The separator goes in front of an item once something has been joined, so a single item stands
// alone and an empty list gives an empty string.
std::string list(std::initializer_list<std::string> items) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
    return joined;
}

using std::to_string;

std::string rect_text(const RECT& rect) {
    return "{" + list({to_string(rect.left), to_string(rect.top), to_string(rect.right), to_string(rect.bottom)}) + "}";
}

// Asked only for formats that are not block compressed. A format without a case counts as two
// bytes, so one of another size needs its own case, or the pitch and size of its levels come out
// wrong.
UINT bytes_per_pixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R8G8B8: return 3;
    default: return 2;
    }
}

bool is_block_compressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Or-ing the two sizes keeps the highest bit of the larger one, and the loop looks for the shift
// that leaves nothing. 256 by 64 gives 320, which is 0 once shifted by 9, so the chain has 9
// levels, from 256 down to 1.
UINT full_chain_levels(UINT width, UINT height) {
    UINT levels = 1;
    while ((width | height) >> levels) ++levels;
    return levels;
}

// Device defaults for the states the show names.
std::map<DWORD, DWORD> default_render_states() {
    // Render states are DWORDs, so the point size is stored as the bits of the float: 1.0f is
    // 0x3F800000. A state not listed here reads as 0 from render_state until it is set.
    return {{D3DRS_ZENABLE, TRUE},
            {D3DRS_SRCBLEND, D3DBLEND_ONE},
            {D3DRS_DESTBLEND, D3DBLEND_ZERO},
            {D3DRS_CULLMODE, 3},
            {D3DRS_ALPHABLENDENABLE, FALSE},
            {D3DRS_FOGENABLE, FALSE},
            {D3DRS_LIGHTING, TRUE},
            {D3DRS_SOFTWAREVERTEXPROCESSING, FALSE},
            {D3DRS_POINTSIZE, bit_cast<DWORD>(1.0f)},
            {D3DRS_POINTSPRITEENABLE, FALSE},
            {D3DRS_POINTSCALEENABLE, FALSE}};
}

// Only stage 0 has defaults because only stage 0 is kept; SetTextureStageState just logs the
// others.
std::map<DWORD, DWORD> default_stage0_states() {
    return {{D3DTSS_COLOROP, D3DTOP_MODULATE},   {D3DTSS_COLORARG1, D3DTA_TEXTURE},   {D3DTSS_COLORARG2, D3DTA_CURRENT},
            {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
            {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP}, {D3DTSS_MAGFILTER, D3DTEXF_POINT},
            {D3DTSS_MINFILTER, D3DTEXF_POINT},   {D3DTSS_MIPFILTER, D3DTEXF_NONE}};
}

bool planned_failure(FailurePlan* plan, std::map<std::string, int>& occurrences, const std::string& operation) {
    // Counted before the plan is looked at, so calls made without a plan use up numbers too: a
    // plan installed after two calls is first asked about occurrence 2.
    int occurrence = occurrences[operation]++;
    return plan && *plan && (*plan)(operation, occurrence);
}

}  // namespace

// The memory is sized from desc.Size, so the caller must have filled that in; the bytes start as
// zero.
RecordingSurface::RecordingSurface(std::string name, CallLog log, const D3DSURFACE_DESC& desc, INT pitch)
    : name(std::move(name)), desc(desc), pitch(pitch), bits(desc.Size), log_(std::move(log)) {}

HRESULT RecordingSurface::GetDesc(D3DSURFACE_DESC* out) {
    *out = desc;
    return D3D_OK;
}

HRESULT RecordingSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Logged before the checks, so a refused lock shows in the log as well.
    log_->push_back(name + ".LockRect(" + (rect ? "rect" : "null") + ", " + to_string(flags) + ")");
    // A lock on a locked surface is refused before the plan is asked and takes no occurrence
    // number.
    if (locked_ || planned_failure(failures, occurrences_, "LockRect")) return D3DERR_INVALIDCALL;
    locked_ = true;
    locked->Pitch = pitch;
    // The pointer leads straight into bits, so what the program writes can be read there by a test
    // after the unlock.
    locked->pBits = bits.data();
    return D3D_OK;
}

HRESULT RecordingSurface::UnlockRect() {
    log_->push_back(name + ".UnlockRect()");
    // A planned failure returns before locked_ is cleared: the surface stays locked, and further
    // locks are refused until an unlock succeeds.
    if (!locked_ || planned_failure(failures, occurrences_, "UnlockRect")) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

RecordingTexture::RecordingTexture(std::string name, CallLog log, UINT width, UINT height, UINT level_count,
                                   D3DFORMAT format, FailurePlan* failures)
    : name(std::move(name)), format(format), log_(std::move(log)) {
    // Zero asks for the whole chain, as in Direct3D.
    if (level_count == 0) level_count = full_chain_levels(width, height);
    for (UINT level = 0; level < level_count; ++level) {
        // The shorter side reaches 1 first and has to stay there: 8 by 2 goes on as 4 by 1, 2 by 1
        // and 1 by 1. Without the lower bound it would become 0 and the level would have no
        // memory.
        const UINT w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        // Size is left at 0 here and set below, once the pitch is known.
        D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, D3DPOOL_MANAGED, 0, D3DMULTISAMPLE_NONE, w, h};
        INT pitch;
        if (is_block_compressed(format)) {
            const UINT block_bytes = format == D3DFMT_DXT1 ? 8 : 16;
            // Compressed rows are rows of 4 by 4 blocks, with partial blocks rounded up. A DXT1
            // level of 10 by 10 has 3 blocks a row, so its pitch is 24 and its size 3 * 24 = 72.
            pitch = static_cast<INT>((w + 3) / 4 * block_bytes);
            desc.Size = static_cast<UINT>(pitch) * ((h + 3) / 4);
        } else {
            // The 48 extra bytes make the pitch differ from the row length, so code that copies
            // rows without using the pitch gives visibly shifted data. A row of 100 four-byte
            // pixels has a pitch of 448.
            pitch = static_cast<INT>(w * bytes_per_pixel(format) + 48);
            desc.Size = static_cast<UINT>(pitch) * h;
        }
        // this->name is the member; the plain name is the parameter, which has been moved from by
        // now.
        auto* surface = new RecordingSurface(this->name + ".level" + to_string(level), log_, desc, pitch);
        surface->failures = failures;
        levels.push_back(surface);
    }
}

RecordingTexture::~RecordingTexture() {
    // Gives up the texture's own reference only; a level somebody still holds from GetSurfaceLevel
    // outlives the texture.
    for (RecordingSurface* surface : levels) surface->Release();
}

DWORD RecordingTexture::GetLevelCount() { return static_cast<DWORD>(levels.size()); }

HRESULT RecordingTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    log_->push_back(name + ".GetSurfaceLevel(" + to_string(level) + ")");
    // A level past the end gives a null surface. The failure plan is not asked here.
    if (level >= levels.size()) {
        *surface = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // The caller gets a reference of its own and has to release it; asking twice for one level
    // gives the same surface.
    levels[level]->AddRef();
    *surface = levels[level];
    return D3D_OK;
}

RecordingDevice::RecordingDevice(CallLog log)
    : render_states(default_render_states()), stage0_states(default_stage0_states()), log_(std::move(log)) {}

// The common path of the logged device calls: it writes the line, then lets the plan choose the
// result. Callers that store state do so before or regardless of this result, so a planned failure
// of a setter still leaves the new value in place.
HRESULT RecordingDevice::record(const std::string& operation, const std::string& arguments) {
    log_->push_back(operation + "(" + arguments + ")");
    return planned_failure(&failures, occurrences_, operation) ? D3DERR_INVALIDCALL : D3D_OK;
}

// Looks the address up among the resources this device created. One made elsewhere is logged as
// "unknown", and entries are not removed when a resource is released.
std::string RecordingDevice::name_of(const void* resource) const {
    if (!resource) return "null";
    auto found = names_.find(resource);
    return found == names_.end() ? "unknown" : found->second;
}

HRESULT RecordingDevice::BeginScene() { return record("BeginScene", ""); }

HRESULT RecordingDevice::EndScene() { return record("EndScene", ""); }

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // Colour goes in as hex and depth as a short number, for example Clear(0, null, 3, 0xFF000000,
    // 1, 0).
    return record("Clear", list({to_string(count), rects ? "rects" : "null", to_string(flags), hex(color), number(z),
                                 to_string(stencil)}));
}

HRESULT RecordingDevice::Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty) {
    // Counts failed presents too.
    ++presents;
    HRESULT result = record("Present", list({source ? "rect" : "null", destination ? rect_text(*destination) : "null",
                                             window ? "window" : "null", dirty ? "region" : "null"}));
    // Runs after the call is logged and counted, also when it fails. The result is already fixed,
    // so the hook cannot change what the program gets.
    if (on_present) on_present();
    return result;
}

HRESULT RecordingDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** back_buffer) {
    if (back_buffer) *back_buffer = nullptr;
    // The result of record is dropped on purpose of the fixed refusal below: a plan is asked and
    // the occurrence counted, but the call fails either way.
    record("GetBackBuffer", list({to_string(index), to_string(type)}));
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (surface) *surface = nullptr;
    record("CreateImageSurface", list({to_string(width), to_string(height), to_string(format)}));
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::CopyRects(IDirect3DSurface8* source, const RECT*, UINT rect_count,
                                   IDirect3DSurface8* destination, const POINT*) {
    record("CopyRects", list({name_of(source), to_string(rect_count), name_of(destination)}));
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Stored before record, so GetRenderState gives this value even when the plan fails the call.
    render_states[state] = value;
    return record("SetRenderState", list({to_string(state), to_string(value)}));
}

// Answered from the map without a log line or a failure check, so reading a state does not disturb
// an expected call list.
HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    *value = render_state(state);
    return D3D_OK;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage == 0) stage0_states[type] = value;
    return record("SetTextureStageState", list({to_string(stage), to_string(type), to_string(value)}));
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* bound) {
    // A plain pointer without a reference: good for comparing, but it does not keep the texture
    // alive.
    if (stage == 0) texture = bound;
    return record("SetTexture", list({to_string(stage), name_of(bound)}));
}

HRESULT RecordingDevice::SetVertexShader(DWORD handle) {
    vertex_shader = handle;
    return record("SetVertexShader", hex(handle));
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture8** out) {
    *out = nullptr;
    // The output is already null at this point, so a planned failure leaves the caller no stale
    // pointer.
    if (record("CreateTexture", list({to_string(width), to_string(height), to_string(levels), to_string(usage),
                                      to_string(format), to_string(pool)})) != D3D_OK)
        return D3DERR_INVALIDCALL;
    // Textures and buffers share one counter, so names follow the order of creation: texture1,
    // vertex_buffer2, texture3. A failed creation takes no number.
    const std::string name = "texture" + to_string(++resources_made_);
    // The address of the plan is handed on, so a plan set on the device later also governs the
    // levels of this texture.
    auto* created = new RecordingTexture(name, log_, width, height, levels, format, &failures);
    // The key must be the address as SetTexture receives it. Converting to that interface first
    // keeps the lookup right even if the base sits at another address than the object.
    names_[static_cast<IDirect3DBaseTexture8*>(created)] = name;
    *out = created;
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** out) {
    *out = nullptr;
    if (record("CreateVertexBuffer", list({to_string(length), hex(usage), hex(fvf), to_string(pool)})) != D3D_OK)
        return D3DERR_INVALIDCALL;
    const std::string name = "vertex_buffer" + to_string(++resources_made_);
    auto* created = new RecordingVertexBuffer(name, log_, length, usage);
    created->failures = &failures;
    // Converted to the interface SetStreamSource takes, so that name_of finds the same address.
    names_[static_cast<IDirect3DVertexBuffer8*>(created)] = name;
    *out = created;
    return D3D_OK;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer8** out) {
    *out = nullptr;
    if (record("CreateIndexBuffer", list({to_string(length), hex(usage), to_string(format), to_string(pool)})) !=
        D3D_OK)
        return D3DERR_INVALIDCALL;
    const std::string name = "index_buffer" + to_string(++resources_made_);
    auto* created = new RecordingIndexBuffer(name, log_, length, usage);
    created->failures = &failures;
    // The same conversion, for the pointer SetIndices takes.
    names_[static_cast<IDirect3DIndexBuffer8*>(created)] = name;
    *out = created;
    return D3D_OK;
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    // Only stream 0 is remembered; other streams appear in the log alone.
    if (stream == 0) {
        stream_buffer = buffer;
        stream_stride = stride;
    }
    return record("SetStreamSource", list({to_string(stream), name_of(buffer), to_string(stride)}));
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) {
    index_buffer = buffer;
    return record("SetIndices", list({name_of(buffer), to_string(base_vertex_index)}));
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
    return record("DrawPrimitive", list({to_string(type), to_string(start_vertex), to_string(primitive_count)}));
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                              UINT start_index, UINT primitive_count) {
    return record("DrawIndexedPrimitive", list({to_string(type), to_string(min_index), to_string(vertex_count),
                                                to_string(start_index), to_string(primitive_count)}));
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                                         UINT stride) {
    // A strip needs two vertices more than triangles, a list three for each, and other types are
    // taken as one vertex per primitive, as for points. A strip of 2 triangles with a stride of 20
    // copies 4 * 20 = 80 bytes.
    const UINT vertex_count = type == D3DPT_TRIANGLESTRIP  ? primitive_count + 2
                              : type == D3DPT_TRIANGLELIST ? primitive_count * 3
                                                           : primitive_count;
    const auto* bytes = static_cast<const BYTE*>(vertices);
    // Copied at once because the memory belongs to the caller, who may reuse it after the call. A
    // draw that the plan fails is kept as well.
    drawn_up_vertices.emplace_back(bytes, bytes + vertex_count * stride);
    return record("DrawPrimitiveUP", list({to_string(type), to_string(primitive_count), to_string(stride)}));
}

DWORD RecordingDevice::render_state(D3DRENDERSTATETYPE state) const {
    // find instead of operator[], which would add an entry for a state that was merely asked
    // about.
    auto found = render_states.find(state);
    return found == render_states.end() ? 0 : found->second;
}

DWORD RecordingDevice::stage_state(D3DTEXTURESTAGESTATETYPE type) const {
    auto found = stage0_states.find(type);
    return found == stage0_states.end() ? 0 : found->second;
}

TestAdapter::TestAdapter() = default;

TestAdapter::~TestAdapter() {
    if (device) device->Release();
}

UINT TestAdapter::GetAdapterModeCount(UINT adapter) {
    log.push_back("GetAdapterModeCount(" + to_string(adapter) + ")");
    return static_cast<UINT>(modes.size());
}

HRESULT TestAdapter::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* display_mode) {
    log.push_back("EnumAdapterModes(" + to_string(adapter) + ", " + to_string(mode) + ")");
    // Valid modes run from 0 to the count less one, so an empty modes list refuses each index.
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *display_mode = modes[mode];
    return D3D_OK;
}

HRESULT TestAdapter::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* display_mode) {
    log.push_back("GetAdapterDisplayMode(" + to_string(adapter) + ")");
    // On failure the caller's structure is left as it was.
    if (desktop_result == D3D_OK) *display_mode = desktop;
    return desktop_result;
}

HRESULT TestAdapter::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* out) {
    log.push_back("GetDeviceCaps(" + to_string(adapter) + ", " + to_string(type) + ")");
    if (caps_result == D3D_OK) *out = caps;
    return caps_result;
}

HRESULT TestAdapter::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                     D3DFORMAT back_buffer_format, BOOL windowed) {
    log.push_back("CheckDeviceType(" +
                  list({to_string(adapter), to_string(type), to_string(display_format), to_string(back_buffer_format),
                        to_string(windowed)}) +
                  ")");
    // Only the display format decides; the other arguments can be checked in the log.
    return device_type_result(display_format);
}

HRESULT TestAdapter::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                       D3DRESOURCETYPE resource_type, D3DFORMAT check_format) {
    log.push_back("CheckDeviceFormat(" +
                  list({to_string(adapter), to_string(type), to_string(adapter_format), to_string(usage),
                        to_string(resource_type), to_string(check_format)}) +
                  ")");
    return depth_format_result(adapter_format, check_format);
}

HRESULT TestAdapter::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                            D3DFORMAT render_target_format, D3DFORMAT depth_format) {
    log.push_back("CheckDepthStencilMatch(" +
                  list({to_string(adapter), to_string(type), to_string(adapter_format), to_string(render_target_format),
                        to_string(depth_format)}) +
                  ")");
    // The render target format is logged but not passed to the answer.
    return depth_match_result(adapter_format, depth_format);
}

HRESULT TestAdapter::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behavior_flags,
                                  D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** out) {
    log.push_back("CreateDevice(" + list({to_string(adapter), to_string(type), hex(behavior_flags)}) + ")");
    // Noted before the answer is chosen, so refused attempts are listed too. The parameters are
    // copied, so later changes by the caller do not show.
    create_device_calls.emplace_back(*parameters, behavior_flags);
    *out = nullptr;
    HRESULT result = create_device_result(*parameters);
    if (result != D3D_OK) return result;
    // Reached only when creation succeeds; after a refused attempt the earlier device stays
    // available.
    if (device) device->Release();
    // Each device writes to the same device_log, so the calls of a second one follow those of the
    // first.
    device = new RecordingDevice(device_log);
    // A copy: changing device_failures afterwards affects only devices created later. For this
    // one, set device->failures.
    device->failures = device_failures;
    // One reference stays with the adapter for inspection and this one goes to the caller, so the
    // program's final Release does not destroy the device.
    device->AddRef();
    *out = device;
    return D3D_OK;
}

Direct3DFactory test_adapter_factory(TestAdapter* adapter) {
    // Captures the bare pointer, so the adapter must still exist whenever the factory is called.
    return [adapter](UINT) -> IDirect3D8* {
        // Gives the caller a reference to release, as Direct3DCreate8 would, while the test keeps
        // its own.
        adapter->AddRef();
        return adapter;
    };
}
