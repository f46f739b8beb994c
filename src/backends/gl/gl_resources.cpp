// SPDX-License-Identifier: Zlib
#include "backends/gl/gl_resources.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/pixel_formats.h"

namespace {

// Makes Direct3D textures, surfaces and buffers out of OpenGL objects, with Lock and Unlock as the
// way pixels and vertices travel. A texture allocates storage for its levels up front and owns one
// surface per level; ending a level's lock calls back into the texture, which uploads the whole
// level, converting the pixels first where OpenGL cannot take them as they lie. Buffers keep their
// bytes in memory and send just the locked range. Bindings go through the context's state cache,
// so a destructor makes its context current and has the cache forget the name before deleting it.
UINT full_chain_levels(UINT width, UINT height) {
    // The OR has the same highest bit as the larger side, so this counts that side's bits: 256×64
    // gives 320, which reaches zero after nine shifts, hence 9 levels.
    UINT levels = 1;
    while ((width | height) >> levels) ++levels;
    return levels;
}

// A level's pixels, rows packed, as texture_transfer_of says they go up:
// 32-bit pixels as red, green, blue, alpha bytes (X8R8G8B8 opaque),
// A4R4G4B4 as 16-bit words of red, green, blue, alpha from the top bits
// down, R5G6B5 as it is.
std::vector<BYTE> pixels_for_upload(D3DFORMAT format, UINT width, UINT height, INT pitch, const BYTE* bits) {
    // The result has no padding between rows, whatever the source pitch, so it must be uploaded
    // with an unpack row length of 0 and an alignment of 1.
    const UINT pixel_bytes = bytes_per_pixel(format);
    std::vector<BYTE> pixels(std::size_t{width} * height * pixel_bytes);
    BYTE* out = pixels.data();
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = bits + std::ptrdiff_t{pitch} * y;
        if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
            // ORed into the fourth byte: 0xFF makes X8R8G8B8 opaque whatever that byte held, 0x00
            // leaves the alpha of A8R8G8B8 alone.
            const BYTE forced_alpha = format == D3DFMT_X8R8G8B8 ? 0xFF : 0x00;
            for (UINT x = 0; x < width; ++x, out += 4) {
                out[0] = row[4 * x + 2];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x];
                out[3] = row[4 * x + 3] | forced_alpha;
            }
        } else if (format == D3DFMT_A4R4G4B4) {
            for (UINT x = 0; x < width; ++x, out += 2) {
                const unsigned argb = row[2 * x] | unsigned{row[2 * x + 1]} << 8;
                // Rotates the word left by four bits, so that alpha moves from the top to the
                // bottom: 0x8F42 (alpha 8, red F, green 4, blue 2) becomes 0xF428.
                const unsigned rgba = (argb << 4 | argb >> 12) & 0xFFFF;
                out[0] = static_cast<BYTE>(rgba & 0xFF);
                out[1] = static_cast<BYTE>(rgba >> 8);
            }
        } else {
            std::memcpy(out, row, std::size_t{width} * pixel_bytes);
            out += std::size_t{width} * pixel_bytes;
        }
    }
    return pixels;
}

#ifndef VELTRANE_OPENGL_ES
// How desktop OpenGL takes a Direct3D format's pixels as they lie in memory:
// A8R8G8B8 as the bytes blue, green, red, alpha; A4R4G4B4 and R5G6B5 as
// 16-bit words with alpha or red in the top bits. X8R8G8B8, whose fourth
// byte means nothing, has none.
std::optional<PixelTransfer> direct_transfer_of(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8: return PixelTransfer{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    // The reversed type puts the first component, blue, in the lowest four bits and alpha in the
    // highest, which is how A4R4G4B4 lies in its word.
    case D3DFMT_A4R4G4B4: return PixelTransfer{GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case D3DFMT_R5G6B5: return PixelTransfer{GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    default: return std::nullopt;
    }
}

// X8R8G8B8 comes back as the others go up, its fourth byte opaque.
PixelTransfer read_transfer_of(D3DFORMAT format) {
    return direct_transfer_of(format).value_or(PixelTransfer{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE});
}
#endif

// Desktop OpenGL gives a level's pixels back: it has memory only while it
// is locked. OpenGL ES gives no texture back.
#ifdef VELTRANE_OPENGL_ES
constexpr GlMemorySurface::Start kLevelMemory = GlMemorySurface::Start::AsGiven;
#else
constexpr GlMemorySurface::Start kLevelMemory = GlMemorySurface::Start::EachLock;
#endif

// What a surface's memory starts as: none for one that has it only while
// locked.
BYTE* starting_memory(GlMemorySurface::Start start, std::size_t size) {
    switch (start) {
    // The trailing parentheses zero the memory; without them, as in the next case, its content is
    // indeterminate.
    case GlMemorySurface::Start::Cleared: return new BYTE[size]();
    case GlMemorySurface::Start::AsGiven: return new BYTE[size];
    case GlMemorySurface::Start::EachLock: break;
    }
    return nullptr;
}

}  // namespace

// The constructor allocates every texture's storage with the internal format given here, on the
// desktop too; from the direct and read tables only the format and type are used.
PixelTransfer texture_transfer_of(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A4R4G4B4: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case D3DFMT_R5G6B5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

// The initialisers build on each other: the size needs the pitch and the memory needs the size, so
// the members must stay declared in this order. Rows are packed, so a 16-bit surface 5 pixels wide
// has a pitch of 10.
GlMemorySurface::GlMemorySurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, Start start)
    : width_(width),
      height_(height),
      format_(format),
      pool_(pool),
      pitch_(static_cast<INT>(width * bytes_per_pixel(format))),
      size_(static_cast<std::size_t>(pitch_) * height),
      each_lock_(start == Start::EachLock),
      bits_(starting_memory(start, size_)) {}

HRESULT GlMemorySurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, 0, pool_, static_cast<UINT>(size_), D3DMULTISAMPLE_NONE,
                            width_,  height_};
    return D3D_OK;
}

// One lock at a time: a second one fails until UnlockRect. A null rectangle means the whole
// surface; an empty, inverted or overhanging one is refused before anything changes.
HRESULT GlMemorySurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (!locked || locked_) return D3DERR_INVALIDCALL;
    std::size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width_) ||
            rect->bottom > static_cast<LONG>(height_) || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        // The pitch stays that of the whole surface, so the caller steps rows as usual from this
        // corner. With 32-bit pixels, 16 to a row, left 3 and top 2 give 2 * 64 + 3 * 4 = 140.
        offset = static_cast<std::size_t>(rect->top) * pitch_ + rect->left * bytes_per_pixel(format_);
    }
    if (each_lock_) {
        // The whole surface is allocated and filled even for a small rectangle, because the unlock
        // sends the whole level and would otherwise overwrite the rest with indeterminate bytes.
        bits_.reset(new BYTE[size_]);
        locking(bits_.get());
    }
    locked_ = true;
    locked->Pitch = pitch_;
    locked->pBits = bits_.get() + offset;
    return D3D_OK;
}

HRESULT GlMemorySurface::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // Must come before the memory is dropped, since a texture's level uploads from it here.
    unlocked();
    if (each_lock_) bits_.reset();
    return D3D_OK;
}

GlSurface::GlSurface(GlTexture& texture, UINT level, UINT width, UINT height)
    : GlMemorySurface(width, height, texture.format(), D3DPOOL_MANAGED, kLevelMemory),
      texture_(texture),
      level_(level) {}

ULONG GlSurface::AddRef() { return texture_.AddRef(); }

ULONG GlSurface::Release() { return texture_.Release(); }

void GlSurface::locking([[maybe_unused]] BYTE* bits) {
#ifndef VELTRANE_OPENGL_ES
    // Undefined until first written, as in Direct3D.
    if (uploaded_) texture_.read_level(level_, pitch(), bits);
#endif
}

// Uploads the full level whichever rectangle was locked. From then on a desktop lock reads the
// pixels back first.
void GlSurface::unlocked() {
    texture_.upload_level(level_, width(), height(), pitch(), bits());
    uploaded_ = true;
}

HRESULT GlBackBufferSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{format_,
                            D3DRTYPE_SURFACE,
                            D3DUSAGE_RENDERTARGET,
                            D3DPOOL_DEFAULT,
                            width_ * height_ * bytes_per_pixel(format_),
                            D3DMULTISAMPLE_NONE,
                            width_,
                            height_};
    return D3D_OK;
}

// Expects its context to be current already, as it calls OpenGL at once. The format is set before
// the body runs, because each level's surface asks the texture for it.
GlTexture::GlTexture(std::shared_ptr<GlContext> context, UINT width, UINT height, UINT levels, D3DFORMAT format)
    : context_(std::move(context)), format_(format) {
    if (levels == 0) levels = full_chain_levels(width, height);
    const PixelTransfer transfer = texture_transfer_of(format);
    glGenTextures(1, &name_);
    context_->state().bind_texture(name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // OpenGL's default maximum level is far higher, and a texture with a shorter chain would count
    // as incomplete under mipmap filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
    for (UINT level = 0; level < levels; ++level) {
        // The shorter side reaches zero first and is held at 1: 8×2 goes 8×2, 4×1, 2×1, 1×1.
        const UINT w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        // A null pointer reserves the storage without pixels; glTexSubImage2D can later write only
        // to a level defined this way.
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(transfer.internal_format),
                     static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, transfer.format, transfer.type, nullptr);
        levels_.push_back(std::make_unique<GlSurface>(*this, level, w, h));
    }
}

// The last reference can go while another context is current, and the name means something only in
// its own.
GlTexture::~GlTexture() {
    context_->make_current();
    context_->state().forget_texture(name_);
    glDeleteTextures(1, &name_);
}

HRESULT GlTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    // The reference handed to the caller is counted on the texture; the caller gives it back with
    // Release on the surface.
    levels_[level]->AddRef();
    *surface = levels_[level].get();
    return D3D_OK;
}

bool GlTexture::supports(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A4R4G4B4 ||
           format == D3DFMT_R5G6B5;
}

void GlTexture::upload_level(UINT level, UINT width, UINT height, INT pitch, const BYTE* bits) {
    context_->state().bind_texture(name_);
    // With the default alignment of 4, OpenGL would step 8 bytes for a 16-bit row of 3 pixels that
    // takes 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifndef VELTRANE_OPENGL_ES
    // Desktop OpenGL reads these layouts as Direct3D has them, straight from
    // the level's memory.
    if (const std::optional<PixelTransfer> as_they_are = direct_transfer_of(format_)) {
        // Row length is counted in pixels, not bytes, hence the division.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / static_cast<INT>(bytes_per_pixel(format_)));
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(width),
                        static_cast<GLsizei>(height), as_they_are->format, as_they_are->type, bits);
        // Back to the default, since the converting path below relies on rows being exactly as
        // wide as the level.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
#endif
    const PixelTransfer transfer = texture_transfer_of(format_);
    const std::vector<BYTE> pixels = pixels_for_upload(format_, width, height, pitch, bits);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), transfer.format, transfer.type, pixels.data());
}

#ifndef VELTRANE_OPENGL_ES
// Takes no rectangle: glGetTexImage writes the entire level, so the memory must hold all its rows
// at this pitch.
void GlTexture::read_level(UINT level, INT pitch, BYTE* bits) {
    context_->state().bind_texture(name_);
    const PixelTransfer transfer = read_transfer_of(format_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / static_cast<INT>(bytes_per_pixel(format_)));
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), transfer.format, transfer.type, bits);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}
#endif

GlBufferMemory::GlBufferMemory(std::shared_ptr<GlContext> context, UINT length, GLenum target)
    : context_(std::move(context)), target_(target), data_(length) {
    glGenBuffers(1, &name_);
    context_->state().bind_buffer(target_, name_);
    glBufferData(target_, static_cast<GLsizeiptr>(length), nullptr, GL_DYNAMIC_DRAW);
}

GlBufferMemory::~GlBufferMemory() {
    context_->make_current();
    context_->state().forget_buffer(name_);
    glDeleteBuffers(1, &name_);
}

// On failure a non-null pointer's target is left null and no lock is taken.
HRESULT GlBufferMemory::lock(UINT offset, UINT size, BYTE** pointer) {
    if (!pointer) return D3DERR_INVALIDCALL;
    *pointer = nullptr;
    if (locked_ || offset > data_.size()) return D3DERR_INVALIDCALL;
    if (size == 0) size = static_cast<UINT>(data_.size()) - offset;
    // The offset was checked first, so the subtraction cannot wrap. In a 100-byte buffer, offset
    // 60 with size 0 locks 40 bytes, while size 50 is refused.
    if (size > data_.size() - offset) return D3DERR_INVALIDCALL;
    locked_ = true;
    lock_offset_ = offset;
    lock_size_ = size;
    *pointer = data_.data() + offset;
    return D3D_OK;
}

HRESULT GlBufferMemory::unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // For an index buffer this also changes the element binding of whichever vertex array is
    // bound.
    context_->state().bind_buffer(target_, name_);
    glBufferSubData(target_, lock_offset_, lock_size_, data_.data() + lock_offset_);
    return D3D_OK;
}
