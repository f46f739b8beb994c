// SPDX-License-Identifier: Zlib
// Test doubles of the Direct3D 8 interfaces: a device that records every call
// with its arguments and keeps the state a real device would, its resources
// backed by plain memory, and an adapter whose answers a test chooses.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d8.h"

using CallLog = std::shared_ptr<std::vector<std::string>>;

// Answers whether the n-th call (from 0) of an operation fails.
using FailurePlan = std::function<bool(const std::string& operation, int occurrence)>;

// One level of a texture, held in plain memory. It can be locked once at a time, and its log lines
// go to the log of the device that made the texture.
class RecordingSurface final : public IDirect3DSurface8 {
public:
    RecordingSurface(std::string name, CallLog log, const D3DSURFACE_DESC& desc, INT pitch);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const std::string name;
    // Its Size is the byte count of the whole level, padding included.
    const D3DSURFACE_DESC desc;
    const INT pitch;  // wider than a row, as a driver's may be
    // Rows start pitch bytes apart; for compressed formats a row is a row of blocks.
    std::vector<BYTE> bits;
    // Not owned, and null means no planned failures. The plan must outlive the use of the surface.
    FailurePlan* failures = nullptr;

private:
    CallLog log_;
    bool locked_ = false;
    // Counted for this surface alone, so occurrence 0 of LockRect comes once for each level.
    std::map<std::string, int> occurrences_;
};

// A texture that creates its levels up front. The device logs its creation; the texture itself
// logs only GetSurfaceLevel.
class RecordingTexture final : public IDirect3DTexture8 {
public:
    // levels may be 0 for a full chain down to 1 by 1. The surfaces get failures as it is passed,
    // so it has to stay valid as long as they are used.
    RecordingTexture(std::string name, CallLog log, UINT width, UINT height, UINT levels, D3DFORMAT format,
                     FailurePlan* failures);
    ~RecordingTexture() override;

    DWORD GetLevelCount() override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;

    const std::string name;
    const D3DFORMAT format;
    // The texture holds a reference to each, so a test may read them without AddRef while the
    // texture lives.
    std::vector<RecordingSurface*> levels;

private:
    CallLog log_;
};

// One body serves vertex and index buffers, since the two interfaces share the Lock and Unlock
// signatures overridden here.
template <typename Interface>
class RecordingBuffer final : public Interface {
public:
    // Allocates length zero bytes once; locks point into this memory, so resizing data would leave
    // a locked pointer dangling.
    RecordingBuffer(std::string name, CallLog log, UINT length, DWORD usage)
        : name(std::move(name)), usage(usage), data(length), log_(std::move(log)) {}

    HRESULT Lock(UINT offset, UINT size, BYTE** pointer, DWORD flags) override {
        log_->push_back(name + ".Lock(" + std::to_string(offset) + ", " + std::to_string(size) + ", " +
                        std::to_string(flags) + ")");
        // The size is compared with what remains after offset, because offset + size could wrap
        // around. In a buffer of 100 bytes, offset 60 allows up to 40. The order matters too: the
        // subtraction is only sound once offset is known to be in range.
        if (locked_ || offset > data.size() || size > data.size() - offset) return D3DERR_INVALIDCALL;
        // The plan sees just "Lock" and a number counted for this buffer. Locks refused above are
        // not counted, nor are locks made while no plan is set.
        if (failures && *failures && (*failures)("Lock", lock_attempts_++)) return D3DERR_INVALIDCALL;
        locked_ = true;
        lock_flags.push_back(flags);
        *pointer = data.data() + offset;
        return D3D_OK;
    }

    HRESULT Unlock() override {
        log_->push_back(name + ".Unlock()");
        // Fails only when nothing is locked; the plan is not asked about Unlock.
        if (!locked_) return D3DERR_INVALIDCALL;
        locked_ = false;
        return D3D_OK;
    }

    const std::string name;
    const DWORD usage;
    std::vector<BYTE> data;
    // Flags of the granted locks in order; refused ones appear only in the log.
    std::vector<DWORD> lock_flags;
    FailurePlan* failures = nullptr;

private:
    CallLog log_;
    bool locked_ = false;
    int lock_attempts_ = 0;
};

using RecordingVertexBuffer = RecordingBuffer<IDirect3DVertexBuffer8>;
using RecordingIndexBuffer = RecordingBuffer<IDirect3DIndexBuffer8>;

// Stores the latest state, logs the calls and hands out resources that share its log and its
// failure plan, so one ordered list shows device and resource calls together.
class RecordingDevice final : public IDirect3DDevice8 {
public:
    // Without an argument each device gets a new log of its own.
    explicit RecordingDevice(CallLog log = std::make_shared<std::vector<std::string>>());

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty) override;
    // The show reads nothing back: these are logged and refused.
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** back_buffer) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT rect_count,
                      IDirect3DSurface8* destination, const POINT* destination_points) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT SetVertexShader(DWORD handle) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT start_index,
                                 UINT primitive_count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) override;

    DWORD render_state(D3DRENDERSTATETYPE state) const;
    // Reads stage 0; a state neither set nor among the defaults gives 0.
    DWORD stage_state(D3DTEXTURESTAGESTATETYPE type) const;
    // The calls made since the last clear_calls, in order.
    const std::vector<std::string>& calls() const { return *log_; }
    // Empties the log only. States, presents, drawn vertices and occurrence numbers carry on, and
    // whoever shares the log sees it emptied too.
    void clear_calls() { log_->clear(); }

    // State as the calls left it.
    std::map<DWORD, DWORD> render_states;
    std::map<DWORD, DWORD> stage0_states;
    // This and the buffer pointers below hold no reference, so compare them but do not use them
    // after the program has released the resource.
    IDirect3DBaseTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* stream_buffer = nullptr;
    UINT stream_stride = 0;
    IDirect3DIndexBuffer8* index_buffer = nullptr;
    DWORD vertex_shader = 0;
    // The vertices of every DrawPrimitiveUP, copied as they were at the call.
    std::vector<std::vector<BYTE>> drawn_up_vertices;

    // Resources keep the address of this member, so replacing the plan takes effect on existing
    // ones. A plan that returns operation == "CreateTexture" && occurrence == 1 fails the second
    // texture.
    FailurePlan failures;
    // May stay empty; Present checks before calling it.
    std::function<void()> on_present;
    int presents = 0;

private:
    HRESULT record(const std::string& operation, const std::string& arguments);
    std::string name_of(const void* resource) const;

    CallLog log_;
    std::map<std::string, int> occurrences_;
    // Keyed by the interface address that the binding calls pass, which is not necessarily that of
    // the whole object.
    std::map<const void*, std::string> names_;
    int resources_made_ = 0;
};

// An adapter with the modes, capabilities and check results a test sets; it
// hands out recording devices and logs every call.
class TestAdapter final : public IDirect3D8 {
public:
    TestAdapter();
    ~TestAdapter() override;

    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* display_mode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* display_mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format, D3DFORMAT back_buffer_format,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                              D3DRESOURCETYPE resource_type, D3DFORMAT check_format) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                   D3DFORMAT render_target_format, D3DFORMAT depth_format) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override;

    // EnumAdapterModes indexes this list, and its size is the mode count.
    std::vector<D3DDISPLAYMODE> modes{{1024, 768, 0, D3DFMT_X8R8G8B8}};
    D3DDISPLAYMODE desktop{1920, 1080, 60, D3DFMT_X8R8G8B8};
    // Anything but D3D_OK is returned as it is, and desktop is then not copied out.
    HRESULT desktop_result = D3D_OK;
    D3DCAPS8 caps{D3DDEVTYPE_HAL, 0, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 64.0f};
    HRESULT caps_result = D3D_OK;
    // Called without a check for emptiness, as are the three below: an empty function would throw
    // std::bad_function_call, so replace them but do not clear them.
    std::function<HRESULT(D3DFORMAT display_format)> device_type_result = [](D3DFORMAT) { return D3D_OK; };
    std::function<HRESULT(D3DFORMAT display_format, D3DFORMAT depth_format)> depth_format_result =
        [](D3DFORMAT, D3DFORMAT) { return D3D_OK; };
    std::function<HRESULT(D3DFORMAT display_format, D3DFORMAT depth_format)> depth_match_result =
        [](D3DFORMAT, D3DFORMAT) { return D3D_OK; };
    // Sees the parameters of each attempt, so a test can refuse one configuration and accept the
    // next.
    std::function<HRESULT(const D3DPRESENT_PARAMETERS& parameters)> create_device_result =
        [](const D3DPRESENT_PARAMETERS&) { return D3D_OK; };
    // Handed to the devices it creates.
    FailurePlan device_failures;

    // Calls to the adapter only; what devices record goes to device_log.
    std::vector<std::string> log;
    // The parameters of each attempt with its behavior flags, refused attempts included.
    std::vector<std::pair<D3DPRESENT_PARAMETERS, DWORD>> create_device_calls;
    // The device handed out, kept alive for inspection after the program released it.
    RecordingDevice* device = nullptr;
    // Shared with the device, so what it records can be read after shutdown.
    CallLog device_log = std::make_shared<std::vector<std::string>>();
};

// A factory for Direct3DCreate8 that hands out the adapter (a new reference
// each time), to install (platform/install.h).
Direct3DFactory test_adapter_factory(TestAdapter* adapter);
