// Textures, surfaces and buffers of the OpenGL device. Each keeps a copy in
// memory that Lock hands out and Unlock sends to OpenGL, as Direct3D's managed
// and dynamic resources behave.
#pragma once

#include <epoxy/gl.h>

#include <vector>

#include "platform/d3d8.h"

struct PixelTransfer {
    GLenum internal_format;
    GLenum format;
    GLenum type;
};

// How OpenGL reads and writes pixels of a Direct3D format: its channel order,
// read from the bytes as they lie in memory.
PixelTransfer transfer_of(D3DFORMAT format);

class GlTexture;

// A surface whose pixels live in memory, rows top-down: what Lock hands out.
// Made alone, it is an image surface in system memory.
class GlMemorySurface : public IDirect3DSurface8 {
public:
    GlMemorySurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    INT pitch() const { return pitch_; }
    BYTE* bits() { return bits_.data(); }
    bool locked() const { return locked_; }

protected:
    // What becomes of the pixels when a lock ends.
    virtual void unlocked() {}

private:
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    INT pitch_;
    std::vector<BYTE> bits_;
    bool locked_ = false;
};

// A level of a texture: the pixels go to OpenGL when a lock ends.
class GlSurface final : public GlMemorySurface {
public:
    GlSurface(GlTexture& texture, UINT level, UINT width, UINT height);

protected:
    void unlocked() override;

private:
    GlTexture& texture_;
    UINT level_;
};

// Stands for a device's back buffer, which lives in OpenGL: it describes it
// and names it to CopyRects, and cannot be locked, as a back buffer made
// without D3DPRESENTFLAG_LOCKABLE_BACKBUFFER cannot.
class GlBackBufferSurface final : public IDirect3DSurface8 {
public:
    GlBackBufferSurface(UINT width, UINT height, D3DFORMAT format) : width_(width), height_(height), format_(format) {}

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect() override { return D3DERR_INVALIDCALL; }

    D3DFORMAT format() const { return format_; }

private:
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
};

class GlTexture final : public IDirect3DTexture8 {
public:
    // levels 0 asks for the whole chain down to 1×1.
    GlTexture(UINT width, UINT height, UINT levels, D3DFORMAT format);
    ~GlTexture() override;

    DWORD GetLevelCount() override { return static_cast<DWORD>(surfaces_.size()); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;

    // A8R8G8B8, X8R8G8B8, A4R4G4B4 and R5G6B5.
    static bool supports(D3DFORMAT format);
    D3DFORMAT format() const { return format_; }
    GLuint name() const { return name_; }

private:
    friend class GlSurface;
    void upload_level(UINT level, UINT width, UINT height, INT pitch, const BYTE* bits);

    D3DFORMAT format_;
    GLuint name_ = 0;
    std::vector<GlSurface*> surfaces_;
};

// A vertex or index buffer; the index form holds 16-bit indices.
template <typename Interface>
class GlBuffer final : public Interface {
public:
    explicit GlBuffer(UINT length) : data_(length) {
        glGenBuffers(1, &name_);
        glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), nullptr, GL_DYNAMIC_DRAW);
    }
    ~GlBuffer() override { glDeleteBuffers(1, &name_); }

    // A size of 0 locks from the offset to the end.
    HRESULT Lock(UINT offset, UINT size, BYTE** pointer, DWORD) override {
        if (!pointer) return D3DERR_INVALIDCALL;
        *pointer = nullptr;
        if (locked_ || offset > data_.size()) return D3DERR_INVALIDCALL;
        if (size == 0) size = static_cast<UINT>(data_.size()) - offset;
        if (size > data_.size() - offset) return D3DERR_INVALIDCALL;
        locked_ = true;
        lock_offset_ = offset;
        lock_size_ = size;
        *pointer = data_.data() + offset;
        return D3D_OK;
    }

    HRESULT Unlock() override {
        if (!locked_) return D3DERR_INVALIDCALL;
        locked_ = false;
        glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
        glBufferSubData(GL_COPY_WRITE_BUFFER, lock_offset_, lock_size_, data_.data() + lock_offset_);
        return D3D_OK;
    }

    GLuint name() const { return name_; }

private:
    GLuint name_ = 0;
    std::vector<BYTE> data_;
    bool locked_ = false;
    UINT lock_offset_ = 0;
    UINT lock_size_ = 0;
};

using GlVertexBuffer = GlBuffer<IDirect3DVertexBuffer8>;
using GlIndexBuffer = GlBuffer<IDirect3DIndexBuffer8>;
