// SPDX-License-Identifier: Zlib
#include "backends/windows/shadow_vertex_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "backends/windows/scaled_vertices.h"

// Keeps a copy of the vertices in plain memory beside the system's buffer and sends scaled
// vertices from one to the other. Lock hands out pointers into the copy and widens the span of
// bytes touched; the last Unlock passes that span to upload, which copies it and scales it in
// place. Reading starts from the unscaled copy, so scaling is not applied twice. The constructor
// enters the buffer in the shared list through which the device calls rewrite when the placement
// changes, and the remaining methods mostly forward to the system's buffer.
ShadowVertexBuffer::ShadowVertexBuffer(ComRef<IDirect3DVertexBuffer8> system, UINT length, DWORD usage, UINT stride,
                                       std::shared_ptr<VertexScaling> scaling)
    : system_(std::move(system)), copy_(length), usage_(usage), stride_(stride), scaling_(std::move(scaling)) {
    scaling_->buffers.push_back(this);
}

// The shared list holds plain pointers, so a buffer must leave it before its memory goes, or the
// next change of placement would rewrite a dead object.
ShadowVertexBuffer::~ShadowVertexBuffer() { std::erase(scaling_->buffers, this); }

HRESULT ShadowVertexBuffer::rewrite() {
    return upload(0, static_cast<UINT>(copy_.size()), (usage_ & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0);
}

HRESULT ShadowVertexBuffer::upload(UINT from, UINT to, DWORD flags) {
    const UINT length = static_cast<UINT>(copy_.size());
    // Whole vertices: a position is scaled only where all of it is at hand.
    if (flags & D3DLOCK_DISCARD) {
        // A discard drops all the system's buffer held, so the whole copy goes back even when the
        // show locked only a part.
        from = 0;
        to = length;
    } else {
        // Rounds out to vertex borders: with a stride of 20 and a length of 100, bytes [30, 50)
        // become [20, 60). The end is held to the length.
        from = from / stride_ * stride_;
        to = std::min((to + stride_ - 1) / stride_ * stride_, length);
    }
    if (from >= to) return D3D_OK;
    BYTE* target = nullptr;
    const HRESULT locked = system_->Lock(from, to - from, &target, flags);
    if (locked != D3D_OK) return locked;
    std::memcpy(target, copy_.data() + from, to - from);
    scale_positions(target, (to - from) / stride_, stride_, scaling_->placement);
    return system_->Unlock();
}

HRESULT ShadowVertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    const UINT length = static_cast<UINT>(copy_.size());
    // Compared by subtraction, as offset + size could wrap round.
    if (!data || offset > length || size > length - offset) return D3DERR_INVALIDCALL;
    // Size 0 locks from the offset to the end.
    const UINT end = size == 0 ? length : offset + size;
    if (locks_ == 0) {
        locked_from_ = offset;
        locked_to_ = end;
        discarded_ = written_ = false;
    } else {
        locked_from_ = std::min(locked_from_, offset);
        locked_to_ = std::max(locked_to_, end);
    }
    discarded_ = discarded_ || (flags & D3DLOCK_DISCARD);
    written_ = written_ || !(flags & D3DLOCK_READONLY);
    ++locks_;
    *data = copy_.data() + offset;
    return D3D_OK;
}

HRESULT ShadowVertexBuffer::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    // While locks overlap only the last Unlock uploads, once for their joint span; locks that were
    // all read-only upload nothing.
    if (--locks_ > 0 || !written_) return D3D_OK;
    return upload(locked_from_, locked_to_, discarded_ ? D3DLOCK_DISCARD : 0);
}

bool ShadowVertexBuffer::is_interface(REFIID riid) const {
    return riid == IID_IDirect3DResource8 || riid == IID_IDirect3DVertexBuffer8;
}

HRESULT ShadowVertexBuffer::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    // Names the scaling device, not the system's, for as long as it lives.
    if (!scaling_->device) return system_->GetDevice(device);
    scaling_->device->AddRef();
    *device = scaling_->device;
    return D3D_OK;
}

HRESULT ShadowVertexBuffer::SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) {
    return system_->SetPrivateData(guid, data, size, flags);
}
HRESULT ShadowVertexBuffer::GetPrivateData(REFGUID guid, void* data, DWORD* size) {
    return system_->GetPrivateData(guid, data, size);
}
HRESULT ShadowVertexBuffer::FreePrivateData(REFGUID guid) { return system_->FreePrivateData(guid); }
DWORD ShadowVertexBuffer::SetPriority(DWORD priority) { return system_->SetPriority(priority); }
DWORD ShadowVertexBuffer::GetPriority() { return system_->GetPriority(); }
void ShadowVertexBuffer::PreLoad() { system_->PreLoad(); }
D3DRESOURCETYPE ShadowVertexBuffer::GetType() { return system_->GetType(); }
HRESULT ShadowVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) { return system_->GetDesc(desc); }
