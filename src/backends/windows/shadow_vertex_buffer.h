// SPDX-License-Identifier: Zlib
// A vertex buffer of screen vertices on a device that draws the show's frame
// at a scale: the show locks and writes a copy of our own, kept for the
// buffer's life, and each Unlock hands the system's buffer what was locked,
// its positions scaled. The copy persists as the show expects the buffer to:
// what it locks without D3DLOCK_DISCARD keeps what it does not write (the
// scroller writes z and rhw once, and x and y every frame). When the scale
// changes, every such buffer is written again from its copy.
#pragma once

#include <windows.h>

#include <d3d8.h>

#include <memory>
#include <vector>

#include "backends/windows/com_object.h"
#include "backends/windows/frame_placement.h"
#include "platform/com_ref.h"

class ShadowVertexBuffer;

// What a scaled device shares with its buffers: where the frame they are
// written for is placed, the buffers alive, and the device they name as
// theirs (null once it has gone).
struct VertexScaling {
    FramePlacement placement;
    std::vector<ShadowVertexBuffer*> buffers;
    IDirect3DDevice8* device = nullptr;
};

class ShadowVertexBuffer final : public ComObject<IDirect3DVertexBuffer8> {
public:
    // Takes over the reference to the system's buffer.
    ShadowVertexBuffer(ComRef<IDirect3DVertexBuffer8> system, UINT length, DWORD usage, UINT stride,
                       std::shared_ptr<VertexScaling> scaling);
    ~ShadowVertexBuffer() override;

    // The buffer the system draws from.
    IDirect3DVertexBuffer8* system() const { return system_.get(); }
    // Writes the whole copy again, at the scale the device draws at now.
    HRESULT rewrite();

    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) override;
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) override;
    DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) override;
    DWORD STDMETHODCALLTYPE GetPriority() override;
    void STDMETHODCALLTYPE PreLoad() override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override;
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    bool is_interface(REFIID riid) const override;

    // Hands the system's buffer the vertices that bytes [from, to) of the
    // copy touch, scaled; flags D3DLOCK_DISCARD (the whole buffer) or 0.
    HRESULT upload(UINT from, UINT to, DWORD flags);

    ComRef<IDirect3DVertexBuffer8> system_;
    std::vector<BYTE> copy_;
    DWORD usage_;
    UINT stride_;
    std::shared_ptr<VertexScaling> scaling_;
    // The locks not yet ended: how many, the bytes they span, whether one
    // discarded the contents, and whether one may have written.
    int locks_ = 0;
    UINT locked_from_ = 0, locked_to_ = 0;
    bool discarded_ = false, written_ = false;
};
