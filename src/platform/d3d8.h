// SPDX-License-Identifier: Zlib
// The Direct3D 8 the show draws with. On Windows it is the real one, behind
// a wrapper of the Windows backend's; elsewhere our stand-in: the subset the
// show uses, as abstract interfaces with reference-counted Release. Either
// way Direct3DCreate8 hands out what the factory the entry point installs
// makes (platform/install.h).
#pragma once

#include <functional>

#include "platform/win32.h"

#ifdef _WIN32

#include <d3d8.h>

#ifndef D3DPRESENT_RATE_DEFAULT
// Defined only when the Windows header lacks the name, so a header that has it keeps its own
// definition.
#define D3DPRESENT_RATE_DEFAULT 0
#endif

#else

#include <atomic>

using D3DCOLOR = DWORD;

constexpr UINT D3D_SDK_VERSION = 220;
constexpr UINT D3DADAPTER_DEFAULT = 0;

constexpr HRESULT D3D_OK = 0;
// The top bit is set in both failure codes, so as a signed 32-bit HRESULT they are negative, which
// is how COM tells failure from success.
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

// The first character lands in the lowest byte: 'D', 'X', 'T', '1' gives 0x31545844, which lies in
// little-endian memory as the letters in order. Each goes through BYTE first, so a negative char
// cannot spread its sign bits over the others.
constexpr DWORD make_fourcc(char a, char b, char c, char d) {
    return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}

enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_D32 = 71,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_DXT1 = make_fourcc('D', 'X', 'T', '1'),
    // DXT2 and DXT4 store their blocks as DXT3 and DXT5 do; they differ in saying that the colour
    // is already multiplied by alpha.
    D3DFMT_DXT2 = make_fourcc('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = make_fourcc('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = make_fourcc('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = make_fourcc('D', 'X', 'T', '5'),
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1 };

enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
};

enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };

// After Present, DISCARD leaves the back buffer's contents undefined, while COPY keeps them, so
// only with COPY may a frame build on the one before.
enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_COPY = 3 };

enum D3DBACKBUFFER_TYPE : DWORD {
    D3DBACKBUFFER_TYPE_MONO = 0,
    D3DBACKBUFFER_TYPE_LEFT = 1,
    D3DBACKBUFFER_TYPE_RIGHT = 2,
};

enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
};

enum D3DRENDERSTATETYPE : DWORD {
    D3DRS_ZENABLE = 7,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_LIGHTING = 137,
    D3DRS_SOFTWAREVERTEXPROCESSING = 153,
    // The point size and point scale states are floats handed over as their bit pattern, not
    // converted to an integer: a size of 1.0f is passed as 0x3F800000.
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
};

constexpr DWORD D3DCULL_NONE = 1;

// A blended pixel is source times SRCBLEND plus destination times DESTBLEND. With SRCALPHA and
// INVSRCALPHA, an alpha of 0.25 gives a quarter of the source over three quarters of what was
// there.
constexpr DWORD D3DBLEND_ZERO = 1;
constexpr DWORD D3DBLEND_ONE = 2;
constexpr DWORD D3DBLEND_SRCCOLOR = 3;
constexpr DWORD D3DBLEND_INVSRCCOLOR = 4;
constexpr DWORD D3DBLEND_SRCALPHA = 5;
constexpr DWORD D3DBLEND_INVSRCALPHA = 6;

constexpr DWORD D3DTEXF_NONE = 0;
constexpr DWORD D3DTEXF_POINT = 1;
constexpr DWORD D3DTEXF_LINEAR = 2;

constexpr DWORD D3DTADDRESS_WRAP = 1;
constexpr DWORD D3DTADDRESS_CLAMP = 3;

constexpr DWORD D3DTOP_SELECTARG1 = 2;
constexpr DWORD D3DTOP_MODULATE = 4;

// The result of the stage before; in stage 0, which has none before it, the diffuse colour.
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;

// Positions are already in screen pixels and skip transform and lighting. The bits also fix the
// vertex layout: XYZRHW, DIFFUSE and TEX1 together are 0x144, and with two texture coordinates a
// vertex takes 16 + 4 + 8 = 28 bytes.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008;
constexpr DWORD D3DUSAGE_POINTS = 0x00000040;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200;

constexpr DWORD D3DLOCK_READONLY = 0x00000010;
// Goes with D3DUSAGE_DYNAMIC. The old contents are given up, so the caller must write everything
// it will draw from.
constexpr DWORD D3DLOCK_DISCARD = 0x00002000;

constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;

constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
// Only a device made with this flag can change between hardware and software vertices later,
// through D3DRS_SOFTWAREVERTEXPROCESSING.
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;

constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// Only the capabilities the show reads.
struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD DevCaps;
    float MaxPointSize;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    // Direct3D 8 wants this and the interval below left at 0 for a windowed device.
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which may be more than the pixels fill: 100 pixels of 3
    // bytes take 300, but with a pitch of 304 row 2 starts at byte 608. Step by Pitch, never by
    // width. In block-compressed formats a row is a row of blocks.
    INT Pitch;
    void* pBits;
};

struct D3DRECT {
    // The right and bottom edges are exclusive: {0, 0, 1024, 768} covers a whole 1024×768 target.
    LONG x1, y1, x2, y2;
};

// Present only passes a pointer to it, so the declaration is enough.
struct RGNDATA;

// The reference count every Direct3D object carries; Release deletes the
// object when the count reaches zero. As in COM both are virtual: an object
// that lives inside another (a texture's level) counts on its container.
class D3DUnknown {
public:
    virtual ULONG AddRef() { return ++references_; }
    // The new count is kept in a local because the member is gone after the delete. The decrement
    // is atomic, so when two threads give back the last two references, one gets 1 and the other
    // gets 0, and the object is deleted once.
    virtual ULONG Release() {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Protected, so that an interface pointer cannot be deleted directly, and virtual, so that the
    // delete in Release destroys the whole derived object.
    virtual ~D3DUnknown() = default;

private:
    // Starts at 1: whoever creates the object already holds a reference and gives it back without
    // calling AddRef first.
    std::atomic<ULONG> references_{1};
};

class IDirect3DSurface8 : public D3DUnknown {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // A null rect locks the whole surface; otherwise pBits points at the rectangle's top-left
    // pixel. Each successful lock needs its UnlockRect before the surface is used for drawing.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture8 : public D3DUnknown {
public:
    virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture8 : public IDirect3DBaseTexture8 {
public:
    // The surface comes with a reference of its own, which the caller must release.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;
};

class IDirect3DVertexBuffer8 : public D3DUnknown {
public:
    // Offset and size are in bytes; 0 for both locks the whole buffer.
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DIndexBuffer8 : public D3DUnknown {
public:
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DDevice8 : public D3DUnknown {
public:
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // A count of 0 with null rects clears the whole target.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** back_buffer) = 0;

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT SetVertexShader(DWORD handle) = 0;

    // Levels of 0 asks for the full mipmap chain, down to 1×1: a 256×256 texture gets 9.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** buffer) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) = 0;
    // Copies pixels without stretching or converting them, so both surfaces must have the same
    // format.
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT rect_count,
                              IDirect3DSurface8* destination, const POINT* destination_points) = 0;

    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
    // The base is added to each index at drawing time: with a base of 100, index 2 reads vertex
    // 102.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) = 0;
    // Counts primitives, not vertices: n points take n vertices, a list of n triangles 3n, a strip
    // n + 2. A rectangle is a strip of 2 triangles over 4 vertices.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT start_index,
                                         UINT primitive_count) = 0;
    // Reads the vertices from the caller's memory and leaves stream 0 unset, so a later
    // DrawPrimitive needs SetStreamSource again.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) = 0;
};

class IDirect3D8 : public D3DUnknown {
public:
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    // Modes are numbered from 0 to GetAdapterModeCount - 1.
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* display_mode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* display_mode) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                    D3DFORMAT back_buffer_format, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                      D3DRESOURCETYPE resource_type, D3DFORMAT check_format) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                           D3DFORMAT render_target_format, D3DFORMAT depth_format) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) = 0;
};

// What the installed factory makes (see platform/install.h); null when
// there is none.
IDirect3D8* Direct3DCreate8(UINT sdk_version);

#endif

// An entry point's implementation of Direct3D 8, or a test's adapter.
using Direct3DFactory = std::function<IDirect3D8*(UINT sdk_version)>;
