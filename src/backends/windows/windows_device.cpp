// SPDX-License-Identifier: Zlib
#include "backends/windows/windows_device.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <utility>
#include <vector>

#include "backends/windows/com_object.h"
#include "backends/windows/scaled_vertices.h"
#include "backends/windows/shadow_vertex_buffer.h"
#include "platform/com_ref.h"
#include "platform/frame_fit.h"

namespace {

// The point sizes, in the show's pixels: each reaches the system times the
// scale, so sprites keep their size in the frame.
constexpr D3DRENDERSTATETYPE kPointSizeStates[] = {D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSIZE_MAX};

// The index of a point-size state in kPointSizeStates, or -1.
int point_size_index(D3DRENDERSTATETYPE state) {
    // The index is shared with point_sizes_, so the order of the table ties each state to its
    // stored value.
    for (int i = 0; i < static_cast<int>(std::size(kPointSizeStates)); ++i)
        if (kPointSizeStates[i] == state) return i;
    return -1;
}

// Direct3D passes float render states as the bits of a DWORD, so the bits are read as a float,
// multiplied and turned back: 0x40000000 (2.0) at scale 1.5 gives 0x40400000 (3.0). Multiplying
// the integer would give nonsense.
DWORD scaled_float(DWORD bits, float scale) { return std::bit_cast<DWORD>(std::bit_cast<float>(bits) * scale); }

// RECT and D3DRECT hold the same four edges under different field names; these two convert between
// them without changing a value.
RECT rect_of(const D3DRECT& rect) { return RECT{rect.x1, rect.y1, rect.x2, rect.y2}; }
D3DRECT d3d_rect_of(const RECT& rect) { return D3DRECT{rect.left, rect.top, rect.right, rect.bottom}; }

// Stands between the show and the system's device. The show goes on speaking in its own pixels;
// calls that carry screen positions, viewports, clear rectangles or point sizes are translated by
// the placement in scaling_, and what the show set is kept untranslated so that it can be read
// back and translated again when the placement changes. The other calls go straight through. When
// setup_.scaled is false, those translations are skipped too.
class WindowsDevice final : public ComObject<IDirect3DDevice8> {
public:
    // The device puts itself into the shared state as a plain pointer, without a reference, so its
    // buffers do not keep it alive; the destructor takes the pointer out again. No buffer exists
    // yet, so apply_placement here sets only the viewport and the point sizes.
    WindowsDevice(IDirect3DDevice8* system, DeviceSetup setup)
        : system_(system), setup_(std::move(setup)), scaling_(std::make_shared<VertexScaling>()) {
        scaling_->placement = setup_.placement;
        scaling_->device = this;
        if (!setup_.scaled) return;
        // The system's starting values are taken as the show's, and must be read before
        // apply_placement, which writes them back scaled. Without this the zeros of point_sizes_
        // would be written in their place.
        for (int i = 0; i < static_cast<int>(std::size(kPointSizeStates)); ++i)
            system_->GetRenderState(kPointSizeStates[i], &point_sizes_[i]);
        const FrameScale& frame = scaling_->placement.frame;
        // Until the show sets a viewport of its own, it has the whole frame in its own pixels,
        // with the full depth range.
        show_viewport_ =
            D3DVIEWPORT8{0, 0, static_cast<DWORD>(frame.show_width), static_cast<DWORD>(frame.show_height), 0.0f, 1.0f};
        apply_placement();
    }

    ~WindowsDevice() override {
        // Buffers the show still holds share scaling_ and may outlive the device. With the pointer
        // cleared, their GetDevice asks the system's buffer instead of handing out a device that
        // is gone.
        scaling_->device = nullptr;
        // Dropping the last reference to a buffer makes it remove itself from scaling_->buffers,
        // so this walks the streams and not that list.
        for (ComRef<ShadowVertexBuffer>& stream : streams_) stream.reset();
    }

    // A scaled device's back buffer, viewport and buffers' copies are made
    // for the frames it draws; it is not reset (nor is the show's).
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override {
        return setup_.scaled ? D3DERR_INVALIDCALL : system_->Reset(parameters);
    }

    // Takes one of three ways: into the client area of setup_.window with bars around the frame,
    // straight to the system, or to the system with the source rectangle translated from the
    // show's pixels to the back buffer's.
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* destination, HWND window,
                                      const RGNDATA* dirty) override {
        // The hook runs before anything is presented, so what it draws is part of this frame. It
        // gets this device, not the system's, and so draws in the show's pixels as well.
        if (setup_.present_hook) setup_.present_hook(*this);
        // With a window set, the source rectangle is not used, and the destination is taken as the
        // place in the client area where the frame is shown.
        if (setup_.window) return present_client_area(destination, window, dirty);
        if (!setup_.scaled || !source) return system_->Present(source, destination, window, dirty);
        // Only the source lies in the back buffer and is placed; the destination counts the
        // window's pixels and stays as it is.
        const RECT scaled = rect_of(placed_rect(d3d_rect_of(*source), scaling_->placement));
        return system_->Present(&scaled, destination, window, dirty);
    }

    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override {
        // The surface is the system's own, so it has the back buffer's real size, not the show's.
        return system_->GetBackBuffer(index, type, surface);
    }

    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer8** buffer) override {
        // The stride is fixed here from the format, since a buffer's own Lock and Unlock are not
        // told where vertices begin.
        const UINT stride = vertex_bytes(fvf);
        // Only screen positions bypass the viewport; other vertices are scaled by the viewport
        // alone and need no copy. A stride of 0 must not reach ShadowVertexBuffer, which divides
        // by it. A null result pointer is left to the system to answer.
        if (!setup_.scaled || !has_screen_positions(fvf) || stride == 0 || !buffer)
            return system_->CreateVertexBuffer(length, usage, fvf, pool, buffer);
        *buffer = nullptr;
        ComRef<IDirect3DVertexBuffer8> system;
        // Created exactly as the show asked, so the system's buffer has the same length as the
        // copy and byte offsets agree between the two. On failure the show gets the system's error
        // and a null buffer.
        const HRESULT result = system_->CreateVertexBuffer(length, usage, fvf, pool, system.out());
        if (result != D3D_OK) return result;
        *buffer = new ShadowVertexBuffer(std::move(system), length, usage, stride, scaling_);
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                    DWORD stencil) override {
        // With drawing switched off, clears and draws report success without reaching the system,
        // while state calls still do.
        if (!setup_.draws) return D3D_OK;
        // Without rectangles the viewport is cleared: the frame.
        if (!setup_.scaled || count == 0 || !rects) return system_->Clear(count, rects, flags, color, z, stencil);
        // The show's rectangles are const, so they are placed in a list of our own, which keeps
        // its storage from one call to the next.
        scaled_rects_.assign(rects, rects + count);
        for (D3DRECT& rect : scaled_rects_) rect = placed_rect(rect, scaling_->placement);
        return system_->Clear(count, scaled_rects_.data(), flags, color, z, stencil);
    }

    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT8* viewport) override {
        if (!setup_.scaled || !viewport) return system_->SetViewport(viewport);
        // Remembered in the show's pixels, for two uses: GetViewport returns exactly what was set,
        // without rounding from a conversion back, and a new placement can work the system's
        // viewport out afresh.
        show_viewport_ = *viewport;
        return set_placed_viewport();
    }

    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8* viewport) override {
        // Asking the system here would give the viewport in the back buffer's pixels. A null
        // pointer goes to the system for its answer.
        if (!setup_.scaled || !viewport) return system_->GetViewport(viewport);
        *viewport = show_viewport_;
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        // On an unscaled device the index is -1 for every state, so point sizes take the plain
        // path too.
        const int point_size = setup_.scaled ? point_size_index(state) : -1;
        if (point_size < 0) return system_->SetRenderState(state, value);
        // The value is stored as the show gave it and only the system sees the scaled one: a size
        // of 8.0 with points() at 1.5 is stored as 8.0 and set as 12.0.
        point_sizes_[point_size] = value;
        return system_->SetRenderState(state, scaled_float(value, scaling_->placement.frame.points()));
    }

    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        const int point_size = setup_.scaled ? point_size_index(state) : -1;
        // Point sizes come from the stored values; the system's are already multiplied, and a show
        // that read one and set it again would see its sprites grow each time.
        if (point_size < 0 || !value) return system_->GetRenderState(state, value);
        *value = point_sizes_[point_size];
        return D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) override {
        const HRESULT result = system_->SetVertexShader(handle);
        // Noted only once the system has accepted it, so that it matches the format the system
        // draws with. The draws from memory read it to tell whether their vertices hold screen
        // positions.
        if (result == D3D_OK) vertex_shader_ = handle;
        return result;
    }

    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override {
        // Nothing is scaled here: a stream bound through SetStreamSource already reads the
        // system's buffer, whose positions were scaled at Unlock.
        return setup_.draws ? system_->DrawPrimitive(type, start_vertex, primitive_count) : D3D_OK;
    }

    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                                   UINT start_index, UINT primitive_count) override {
        if (!setup_.draws) return D3D_OK;
        // The indices and ranges count vertices, and a scaled buffer keeps their order and stride,
        // so they hold as they are.
        return system_->DrawIndexedPrimitive(type, min_index, vertex_count, start_index, primitive_count);
    }

    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* data,
                                              UINT stride) override {
        if (!setup_.draws) return D3D_OK;
        // Vertices without screen positions are drawn from the show's memory directly; the
        // viewport scales those.
        if (!scales_from_memory(data, stride)) return system_->DrawPrimitiveUP(type, primitive_count, data, stride);
        // This call gives primitives, not vertices, so the number to copy depends on the type: a
        // triangle list of 2 primitives takes 6 vertices, which at a stride of 28 is 168 bytes.
        const UINT vertices = vertices_drawn(type, primitive_count);
        // The show's memory is const and may be drawn again, so the scaling is done on a copy;
        // scaled in place, the positions would grow with every draw.
        scaled_copy(data, 0, vertices, stride);
        return system_->DrawPrimitiveUP(type, primitive_count, scratch_.data(), stride);
    }

    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                                     UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                                     const void* data, UINT stride) override {
        if (!setup_.draws) return D3D_OK;
        if (!scales_from_memory(data, stride))
            return system_->DrawIndexedPrimitiveUP(type, min_index, vertex_count, primitive_count, indices,
                                                   index_format, data, stride);
        // The copy begins at vertex 0 even when min_index is higher, so the show's indices can be
        // passed on unchanged.
        scaled_copy(data, min_index, vertex_count, stride);
        return system_->DrawIndexedPrimitiveUP(type, min_index, vertex_count, primitive_count, indices, index_format,
                                               scratch_.data(), stride);
    }

    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override {
        // The system can bind only a buffer it made itself, so a shadow is exchanged for the
        // buffer behind it; others, and null, are passed as they are.
        ShadowVertexBuffer* shadow = shadow_of(buffer);
        // The slot in streams_ changes only if this succeeds, so it goes on matching what the
        // system has bound. Binding a plain buffer or null leaves no shadow in the slot.
        const HRESULT result = system_->SetStreamSource(stream, shadow ? shadow->system() : buffer, stride);
        // What is bound stays alive while it is, as in Direct3D.
        if (result == D3D_OK && stream < streams_.size()) streams_[stream] = ComRef<ShadowVertexBuffer>::share(shadow);
        return result;
    }

    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override {
        // The system answers with the buffer it knows, which for a scaled stream is not the one
        // the show bound.
        const HRESULT result = system_->GetStreamSource(stream, buffer, stride);
        // The exchange is made only if the system's answer is the very buffer behind the
        // remembered shadow. A failed call, an empty stream, a plain buffer or a stream number
        // past the array is returned as the system gave it.
        if (result != D3D_OK || !buffer || !*buffer || stream >= streams_.size() || !streams_[stream] ||
            *buffer != streams_[stream]->system())
            return result;
        (*buffer)->Release();
        // GetStreamSource hands its caller a reference. The one the system took on its own buffer
        // has been released, so one on the shadow takes its place and the counts of both stay
        // right.
        streams_[stream]->AddRef();
        *buffer = streams_[stream].get();
        return result;
    }

    // Vertices processed into a buffer with a copy of its own are not in
    // that copy: the show processes none.
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT first, UINT destination_index, UINT count,
                                              IDirect3DVertexBuffer8* destination, DWORD flags) override {
        // As in SetStreamSource, the system must be given its own buffer and not the shadow.
        ShadowVertexBuffer* shadow = shadow_of(destination);
        return system_->ProcessVertices(first, destination_index, count, shadow ? shadow->system() : destination,
                                        flags);
    }

    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return system_->TestCooperativeLevel(); }
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override { return system_->GetAvailableTextureMem(); }
    HRESULT STDMETHODCALLTYPE ResourceManagerDiscardBytes(DWORD bytes) override {
        return system_->ResourceManagerDiscardBytes(bytes);
    }
    // Hands out the system's Direct3D object itself, so devices created through it are not wrapped
    // by this class.
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8** direct3d) override { return system_->GetDirect3D(direct3d); }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) override { return system_->GetDeviceCaps(caps); }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(D3DDISPLAYMODE* mode) override { return system_->GetDisplayMode(mode); }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
        return system_->GetCreationParameters(parameters);
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT x_hot_spot, UINT y_hot_spot,
                                                  IDirect3DSurface8* cursor_bitmap) override {
        return system_->SetCursorProperties(x_hot_spot, y_hot_spot, cursor_bitmap);
    }
    void STDMETHODCALLTYPE SetCursorPosition(UINT x_screen_space, UINT y_screen_space, DWORD flags) override {
        system_->SetCursorPosition(x_screen_space, y_screen_space, flags);
    }
    BOOL STDMETHODCALLTYPE ShowCursor(BOOL show) override { return system_->ShowCursor(show); }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentation_parameters,
                                                        IDirect3DSwapChain8** swap_chain) override {
        // The swap chain is the system's own, and presenting through it does not pass through this
        // class's Present: no hook, bars or placement.
        return system_->CreateAdditionalSwapChain(presentation_parameters, swap_chain);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(D3DRASTER_STATUS* raster_status) override {
        return system_->GetRasterStatus(raster_status);
    }
    void STDMETHODCALLTYPE SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override {
        system_->SetGammaRamp(flags, ramp);
    }
    void STDMETHODCALLTYPE GetGammaRamp(D3DGAMMARAMP* ramp) override { system_->GetGammaRamp(ramp); }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DTexture8** texture) override {
        // Texture coordinates do not change with the frame's scale, so textures are created at the
        // size the show asks for.
        return system_->CreateTexture(width, height, levels, usage, format, pool, texture);
    }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DVolumeTexture8** volume_texture) override {
        return system_->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, volume_texture);
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edge_length, UINT levels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DCubeTexture8** cube_texture) override {
        return system_->CreateCubeTexture(edge_length, levels, usage, format, pool, cube_texture);
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DIndexBuffer8** index_buffer) override {
        // Indices name vertices, not positions, so index buffers need no copy and no scaling.
        return system_->CreateIndexBuffer(length, usage, format, pool, index_buffer);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                                 D3DMULTISAMPLE_TYPE multi_sample, BOOL lockable,
                                                 IDirect3DSurface8** surface) override {
        // Made at the size given: the width and height are not multiplied by the scale.
        return system_->CreateRenderTarget(width, height, format, multi_sample, lockable, surface);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                        D3DMULTISAMPLE_TYPE multi_sample,
                                                        IDirect3DSurface8** surface) override {
        return system_->CreateDepthStencilSurface(width, height, format, multi_sample, surface);
    }
    HRESULT STDMETHODCALLTYPE CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                                 IDirect3DSurface8** surface) override {
        return system_->CreateImageSurface(width, height, format, surface);
    }
    HRESULT STDMETHODCALLTYPE CopyRects(IDirect3DSurface8* src_surface, const RECT* src_rects, UINT rect_count,
                                        IDirect3DSurface8* dst_surface, const POINT* dst_points) override {
        // The rectangles and points are passed on unplaced, so they count the surfaces' real
        // pixels.
        return system_->CopyRects(src_surface, src_rects, rect_count, dst_surface, dst_points);
    }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture8* source_texture,
                                            IDirect3DBaseTexture8* destination_texture) override {
        return system_->UpdateTexture(source_texture, destination_texture);
    }
    HRESULT STDMETHODCALLTYPE GetFrontBuffer(IDirect3DSurface8* dest_surface) override {
        return system_->GetFrontBuffer(dest_surface);
    }
    HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirect3DSurface8* render_target,
                                              IDirect3DSurface8* new_z_stencil) override {
        return system_->SetRenderTarget(render_target, new_z_stencil);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirect3DSurface8** render_target) override {
        return system_->GetRenderTarget(render_target);
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface8** z_stencil_surface) override {
        return system_->GetDepthStencilSurface(z_stencil_surface);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override { return system_->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return system_->EndScene(); }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        // Matrices lead to clip space, which the placed viewport then maps into the frame. Scaling
        // them as well would apply the scale twice.
        return system_->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return system_->GetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return system_->MultiplyTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL8* material) override {
        return system_->SetMaterial(material);
    }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL8* material) override { return system_->GetMaterial(material); }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT8* light) override {
        return system_->SetLight(index, light);
    }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT8* light) override {
        return system_->GetLight(index, light);
    }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) override {
        return system_->LightEnable(index, enable);
    }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) override {
        return system_->GetLightEnable(index, enable);
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override {
        return system_->SetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD index, float* plane) override {
        return system_->GetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return system_->BeginStateBlock(); }
    HRESULT STDMETHODCALLTYPE EndStateBlock(DWORD* token) override { return system_->EndStateBlock(token); }
    HRESULT STDMETHODCALLTYPE ApplyStateBlock(DWORD token) override { return system_->ApplyStateBlock(token); }
    HRESULT STDMETHODCALLTYPE CaptureStateBlock(DWORD token) override { return system_->CaptureStateBlock(token); }
    HRESULT STDMETHODCALLTYPE DeleteStateBlock(DWORD token) override { return system_->DeleteStateBlock(token); }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override {
        return system_->CreateStateBlock(type, token);
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS8* clip_status) override {
        return system_->SetClipStatus(clip_status);
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS8* clip_status) override {
        return system_->GetClipStatus(clip_status);
    }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override {
        return system_->GetTexture(stage, texture);
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override {
        return system_->SetTexture(stage, texture);
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
        return system_->GetTextureStageState(stage, type, value);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return system_->SetTextureStageState(stage, type, value);
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* passes) override { return system_->ValidateDevice(passes); }
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD id, void* info, DWORD size) override {
        return system_->GetInfo(id, info, size);
    }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette_idx, const PALETTEENTRY* entries) override {
        return system_->SetPaletteEntries(palette_idx, entries);
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT palette_number, PALETTEENTRY* entries) override {
        return system_->GetPaletteEntries(palette_number, entries);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT palette_number) override {
        return system_->SetCurrentTexturePalette(palette_number);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* palette_number) override {
        return system_->GetCurrentTexturePalette(palette_number);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* declaration, const DWORD* byte_code, DWORD* shader,
                                                 DWORD usage) override {
        // The handle comes from the system, and the same handle goes to SetVertexShader, so no
        // table of our own is needed.
        return system_->CreateVertexShader(declaration, byte_code, shader, usage);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader(DWORD* handle) override { return system_->GetVertexShader(handle); }
    HRESULT STDMETHODCALLTYPE DeleteVertexShader(DWORD handle) override { return system_->DeleteVertexShader(handle); }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstant(DWORD reg_idx, const void* data, DWORD count) override {
        return system_->SetVertexShaderConstant(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstant(DWORD register_index, void* constant_data,
                                                      DWORD constant_count) override {
        return system_->GetVertexShaderConstant(register_index, constant_data, constant_count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* size_of_data) override {
        return system_->GetVertexShaderDeclaration(handle, data, size_of_data);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderFunction(DWORD handle, void* data, DWORD* size_of_data) override {
        return system_->GetVertexShaderFunction(handle, data, size_of_data);
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer8* index_data, UINT base_vertex_index) override {
        // The base index counts vertices and so holds for a scaled buffer as it does for the
        // show's.
        return system_->SetIndices(index_data, base_vertex_index);
    }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer8** index_data, UINT* base_vertex_index) override {
        return system_->GetIndices(index_data, base_vertex_index);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* byte_code, DWORD* shader) override {
        return system_->CreatePixelShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(DWORD handle) override { return system_->SetPixelShader(handle); }
    HRESULT STDMETHODCALLTYPE GetPixelShader(DWORD* handle) override { return system_->GetPixelShader(handle); }
    HRESULT STDMETHODCALLTYPE DeletePixelShader(DWORD handle) override { return system_->DeletePixelShader(handle); }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstant(DWORD reg_idx, const void* data, DWORD count) override {
        return system_->SetPixelShaderConstant(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstant(DWORD register_index, void* constant_data,
                                                     DWORD constant_count) override {
        return system_->GetPixelShaderConstant(register_index, constant_data, constant_count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderFunction(DWORD handle, void* data, DWORD* size_of_data) override {
        return system_->GetPixelShaderFunction(handle, data, size_of_data);
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* segment_count,
                                            const D3DRECTPATCH_INFO* patch_info) override {
        return system_->DrawRectPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* segment_count,
                                           const D3DTRIPATCH_INFO* patch_info) override {
        return system_->DrawTriPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT handle) override { return system_->DeletePatch(handle); }

private:
    bool is_interface(REFIID riid) const override { return riid == IID_IDirect3DDevice8; }

    // The frame drawn, where the window shows it, with black bars around
    // it: the whole client area, from the part of the back buffer placed for
    // it. Then the next frame is placed as the window shows it now (the
    // show's rectangle, or the whole frame fitted into the client area).
    HRESULT present_client_area(const RECT* shown, HWND window, const RGNDATA* dirty) {
        RECT client{};
        // If this fails, the rectangle stays zero and the call ends as it does for a minimised
        // window: with success, nothing presented and the placement unchanged.
        GetClientRect(setup_.window, &client);
        // A window that shows nothing (minimised) is not presented into.
        if (client.right <= 0 || client.bottom <= 0 ||
            (shown && (shown->right <= shown->left || shown->bottom <= shown->top)))
            return D3D_OK;
        // A reference into the shared state, as frame is below. Both change when place assigns the
        // next placement, so everything that needs the old one comes before that.
        const FramePlacement& placement = scaling_->placement;
        // The bars are painted last, just before presenting, so they also cover what the hook or
        // the show drew beyond the frame.
        clear_bars();
        // Only this part of the back buffer is presented; the back buffer may be larger than the
        // area in use.
        const RECT area{0, 0, placement.area_width, placement.area_height};
        // The null destination stretches the area over the whole client area. The show's own
        // destination is already accounted for in the placement, so passing it here would shrink
        // the picture a second time.
        const HRESULT result = system_->Present(&area, nullptr, window, dirty);
        const FrameScale& frame = placement.frame;
        // Worked out from the client area measured above, so after a resize the frame just drawn
        // is still presented at its old placement, and the next one fits the new size.
        const RECT next_shown =
            shown ? *shown : fit_frame(client.right, client.bottom, frame.show_width, frame.show_height);
        // Only now may the placement change: the frame in the back buffer was drawn with the old
        // one, and its bars and source area had to agree with it. This happens whatever Present
        // returned, and that result is still what the show gets.
        place(place_frame(client.right, client.bottom, next_shown, frame.show_width, frame.show_height,
                          setup_.back_buffer_width, setup_.back_buffer_height, setup_.sharp));
        return result;
    }

    // Black wherever the part presented is not the frame, drawn over
    // anything that reached past the frame's edges.
    void clear_bars() {
        const FramePlacement& p = scaling_->placement;
        // The right and bottom edges are exclusive, one past the frame's last pixel, as Direct3D's
        // rectangles are.
        const LONG right = p.left + p.frame.frame_width, bottom = p.top + p.frame.frame_height;
        // The top and bottom bars take the full width and the side bars only the height between
        // them, so no pixel is cleared twice. For an area of 1000 by 600 with a frame of 800 by
        // 600 at left 100 and top 0, the first two are empty and the sides run from 0 to 100 and
        // from 900 to 1000.
        const D3DRECT bars[] = {{0, 0, p.area_width, p.top},
                                {0, bottom, p.area_width, p.area_height},
                                {0, p.top, p.left, bottom},
                                {right, p.top, p.area_width, bottom}};
        // Sized for the case that all the bars are needed; empty ones are left out when it is
        // filled.
        D3DRECT shown_bars[std::size(bars)];
        DWORD count = 0;
        for (const D3DRECT& bar : bars)
            if (bar.x2 > bar.x1 && bar.y2 > bar.y1) shown_bars[count++] = bar;
        // This return matters: a Clear without rectangles covers the whole viewport and would wipe
        // out the frame just drawn.
        if (count == 0) return;
        // Cleared rectangles are held to the viewport.
        const D3DVIEWPORT8 area{0, 0, static_cast<DWORD>(p.area_width), static_cast<DWORD>(p.area_height), 0.0f, 1.0f};
        // The show's viewport may cover only the frame or a part of it, which would cut the bars
        // off, so it is widened to the area for the one call.
        system_->SetViewport(&area);
        // Goes to the system directly, as the bars are already in the back buffer's pixels and
        // this class's Clear would place them again. Only the colour is cleared, to opaque black;
        // depth and stencil keep their contents.
        system_->Clear(count, shown_bars, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Puts back the show's viewport, without which its next frame would be drawn over the
        // whole area.
        set_placed_viewport();
    }

    void place(const FramePlacement& next) {
        // Present comes here for every frame shown in a window, and most often nothing has moved;
        // the comparison spares rewriting all the vertex buffers each time.
        if (next == scaling_->placement) return;
        // Assigned before apply_placement, since the viewport, the point sizes and each buffer's
        // rewrite read the placement from the shared state.
        scaling_->placement = next;
        apply_placement();
    }

    // Everything the system holds for the placement: the viewport, the point
    // sizes and the vertex buffers.
    void apply_placement() {
        // The viewport, like the sizes and vertices after it, is worked out from what the show set
        // and not from what the system holds, so changes do not pile up. With the frame's corner
        // at 0, an x of 10 becomes 15 at scale 1.5 and then 20 at scale 2, not 30.
        set_placed_viewport();
        for (int i = 0; i < static_cast<int>(std::size(kPointSizeStates)); ++i)
            system_->SetRenderState(kPointSizeStates[i],
                                    scaled_float(point_sizes_[i], scaling_->placement.frame.points()));
        // Reaches all living buffers, bound or not, because one that is not bound now may be drawn
        // from later without being locked again.
        for (ShadowVertexBuffer* buffer : scaling_->buffers) buffer->rewrite();
    }

    HRESULT set_placed_viewport() {
        const D3DVIEWPORT8& show = show_viewport_;
        // A viewport is a corner and a size, but the edges are what is placed, by the same
        // function as clear rectangles, so the two round alike. At scale 2 with the frame's corner
        // at (30, 0), a viewport at (10, 20) of 100 by 50 has the edges 10, 20, 110 and 70, which
        // become 50, 40, 250 and 140.
        const D3DRECT area =
            placed_rect(D3DRECT{static_cast<LONG>(show.X), static_cast<LONG>(show.Y),
                                static_cast<LONG>(show.X + show.Width), static_cast<LONG>(show.Y + show.Height)},
                        scaling_->placement);
        // The size is taken back from the placed edges, in that example 200 by 100 at (50, 40).
        // The depth range has nothing to do with pixels and is passed on unchanged.
        const D3DVIEWPORT8 viewport{static_cast<DWORD>(area.x1),
                                    static_cast<DWORD>(area.y1),
                                    static_cast<DWORD>(area.x2 - area.x1),
                                    static_cast<DWORD>(area.y2 - area.y1),
                                    show.MinZ,
                                    show.MaxZ};
        return system_->SetViewport(&viewport);
    }

    bool scales_from_memory(const void* data, UINT stride) const {
        // The stride must have room for x and y, two floats or 8 bytes, as scale_positions writes
        // both. Null data and short strides go to the system untouched, which then gives its own
        // answer.
        return setup_.scaled && data && stride >= 2 * sizeof(float) && has_screen_positions(vertex_shader_);
    }

    // Vertices first to first + count of those at data, scaled, into the
    // scratch copy (which starts with vertex 0, as data does).
    void scaled_copy(const void* data, UINT first, UINT count, UINT stride) {
        const auto* bytes = static_cast<const BYTE*>(data);
        // Copies from vertex 0 up to the last one needed. With first 4, count 3 and a stride of 20
        // that is 7 vertices, 140 bytes; the first 4 are there only to keep the indices right.
        scratch_.assign(bytes, bytes + std::size_t{first + count} * stride);
        // Scales only the range drawn, in the same example 3 vertices from byte 80 on.
        scale_positions(scratch_.data() + std::size_t{first} * stride, count, stride, scaling_->placement);
    }

    // Tells our buffers from the system's by looking for the address among those alive. The
    // pointer is not cast to ShadowVertexBuffer first, because it may just as well be a plain
    // buffer of the system's.
    ShadowVertexBuffer* shadow_of(IDirect3DVertexBuffer8* buffer) const {
        if (!buffer) return nullptr;
        // On an unscaled device the list stays empty, so every buffer counts as plain.
        for (ShadowVertexBuffer* shadow : scaling_->buffers)
            if (static_cast<IDirect3DVertexBuffer8*>(shadow) == buffer) return shadow;
        return nullptr;
    }

    // Declared first and so destroyed last, after the members that hold on to buffers made by this
    // device.
    ComRef<IDirect3DDevice8> system_;
    DeviceSetup setup_;
    // Shared ownership, because buffers the show has not yet released still read it, and take
    // themselves off its list, after the device is gone.
    std::shared_ptr<VertexScaling> scaling_;
    // What the show set, in its own pixels.
    DWORD point_sizes_[std::size(kPointSizeStates)] = {};
    // Not used on an unscaled device, where the system's own viewport is the show's.
    D3DVIEWPORT8 show_viewport_{};
    // The last handle the system accepted through SetVertexShader; 0 until then.
    DWORD vertex_shader_ = 0;
    // Indexed by stream number, each slot holding a reference to the shadow bound there. Streams
    // past the end are still passed to the system but not remembered.
    std::array<ComRef<ShadowVertexBuffer>, 16> streams_;
    // Working storage for a single call, like scratch_ below: the contents are replaced at each
    // use, and kept as members only so that the memory is reused.
    std::vector<D3DRECT> scaled_rects_;
    // Holds the vertices of one draw from memory. The next such draw overwrites them, which
    // Direct3D allows, as it is done with the caller's data when the call returns.
    std::vector<BYTE> scratch_;
};

}  // namespace

// For a scaled device the constructor already reads render states and sets the viewport, so the
// system's device must be ready for calls when it is passed in.
IDirect3DDevice8* windows_device_create(IDirect3DDevice8* system, DeviceSetup setup) {
    return new WindowsDevice(system, std::move(setup));
}
