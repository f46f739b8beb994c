// SPDX-License-Identifier: Zlib
// Textures, surfaces and buffers of the OpenGL device. Lock hands out memory
// and Unlock sends it to OpenGL, as Direct3D's managed and dynamic resources
// behave; buffers keep it, and a texture's levels have it only while locked
// where OpenGL gives their pixels back (see GlSurface). What lives in OpenGL
// holds the context it was made in, so it can be given back whenever its last
// reference goes.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "backends/gl/gl_window.h"
#include "platform/d3d8.h"

struct PixelTransfer {
    GLenum internal_format;
    GLenum format;
    GLenum type;
};

// How a texture of a Direct3D format is kept in OpenGL, and how its pixels
// go up. OpenGL ES takes neither Direct3D's byte order for 32-bit pixels
// (blue, green, red, alpha) nor A4R4G4B4's (alpha in the top bits): the
// upload puts them in OpenGL ES's order first, on the desktop as well.
PixelTransfer texture_transfer_of(D3DFORMAT format);

class GlTexture;

// A surface whose pixels live in memory, rows top-down: what Lock hands out.
// Made alone, it is an image surface in system memory.
class GlMemorySurface : public IDirect3DSurface8 {
public:
    // What a surface holds before anything is written to it is undefined,
    // as in Direct3D; memory that every user writes before reading (a
    // texture's level) is left as the system gives it, the rest cleared.
    // EachLock: the surface has memory only while it is locked, as given,
    // then filled by locking(); what it held lives elsewhere meanwhile.
    enum class Start { Cleared, AsGiven, EachLock };
    GlMemorySurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, Start start = Start::Cleared);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    INT pitch() const { return pitch_; }
    BYTE* bits() { return bits_.get(); }
    bool locked() const { return locked_; }

protected:
    // What a surface that has memory only while locked holds at a lock.
    virtual void locking(BYTE*) {}
    // What becomes of the pixels when a lock ends.
    virtual void unlocked() {}

private:
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    INT pitch_;
    std::size_t size_;
    bool each_lock_;
    std::unique_ptr<BYTE[]> bits_;
    bool locked_ = false;
};

// A level of a texture: the pixels go to OpenGL when a lock ends. It lives as
// long as its texture and counts its references there, as a Direct3D level
// does: a level still held keeps the whole texture alive. On the desktop it
// has memory only while it is locked, and a lock after the first finds the
// pixels OpenGL has; OpenGL ES gives no texture back, and there a level keeps
// its pixels in memory.
class GlSurface final : public GlMemorySurface {
public:
    GlSurface(GlTexture& texture, UINT level, UINT width, UINT height);
    ~GlSurface() override = default;

    ULONG AddRef() override;
    ULONG Release() override;

protected:
    void locking(BYTE* bits) override;
    void unlocked() override;

private:
    GlTexture& texture_;
    UINT level_;
    bool uploaded_ = false;
};

// Stands for a device's back buffer, which lives in OpenGL: it describes it
// and names it to CopyRects, and cannot be locked, as a back buffer made
// without D3DPRESENTFLAG_LOCKABLE_BACKBUFFER cannot. Like a texture's level,
// it counts its references on what contains it, the device.
class GlBackBufferSurface final : public IDirect3DSurface8 {
public:
    GlBackBufferSurface(IDirect3DDevice8& device, UINT width, UINT height, D3DFORMAT format)
        : device_(device), width_(width), height_(height), format_(format) {}
    ~GlBackBufferSurface() override = default;

    ULONG AddRef() override { return device_.AddRef(); }
    ULONG Release() override { return device_.Release(); }

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect() override { return D3DERR_INVALIDCALL; }

    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    // The back buffer has taken another size.
    void resize(UINT width, UINT height) {
        width_ = width;
        height_ = height;
    }

private:
    IDirect3DDevice8& device_;
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
};

class GlTexture final : public IDirect3DTexture8 {
public:
    // levels 0 asks for the whole chain down to 1×1.
    GlTexture(std::shared_ptr<GlContext> context, UINT width, UINT height, UINT levels, D3DFORMAT format);
    ~GlTexture() override;

    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;

    // A8R8G8B8, X8R8G8B8, A4R4G4B4 and R5G6B5.
    static bool supports(D3DFORMAT format);
    D3DFORMAT format() const { return format_; }
    GLuint name() const { return name_; }
    std::size_t levels() const { return levels_.size(); }

private:
    friend class GlSurface;
    void upload_level(UINT level, UINT width, UINT height, INT pitch, const BYTE* bits);
#ifndef VELTRANE_OPENGL_ES
    // The level's pixels as OpenGL has them, in the Direct3D format.
    void read_level(UINT level, INT pitch, BYTE* bits);
#endif

    std::shared_ptr<GlContext> context_;
    D3DFORMAT format_;
    GLuint name_ = 0;
    std::vector<std::unique_ptr<GlSurface>> levels_;
};

// A vertex or index buffer; the index form holds 16-bit indices. It is bound
// only to its own target (GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER).
class GlBufferMemory {
public:
    GlBufferMemory(std::shared_ptr<GlContext> context, UINT length, GLenum target);
    ~GlBufferMemory();
    GlBufferMemory(const GlBufferMemory&) = delete;
    GlBufferMemory& operator=(const GlBufferMemory&) = delete;

    // A size of 0 locks from the offset to the end.
    HRESULT lock(UINT offset, UINT size, BYTE** pointer);
    HRESULT unlock();
    GLuint name() const { return name_; }

private:
    std::shared_ptr<GlContext> context_;
    GLenum target_;
    GLuint name_ = 0;
    std::vector<BYTE> data_;
    bool locked_ = false;
    UINT lock_offset_ = 0;
    UINT lock_size_ = 0;
};

template <typename Interface>
class GlBuffer final : public Interface {
public:
    GlBuffer(std::shared_ptr<GlContext> context, UINT length)
        : memory_(std::move(context), length,
                  std::is_same_v<Interface, IDirect3DIndexBuffer8> ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER) {}

    HRESULT Lock(UINT offset, UINT size, BYTE** pointer, DWORD) override { return memory_.lock(offset, size, pointer); }
    HRESULT Unlock() override { return memory_.unlock(); }
    GLuint name() const { return memory_.name(); }

private:
    GlBufferMemory memory_;
};

using GlVertexBuffer = GlBuffer<IDirect3DVertexBuffer8>;
using GlIndexBuffer = GlBuffer<IDirect3DIndexBuffer8>;
