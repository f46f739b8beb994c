// A device's back buffer: a framebuffer of its own in OpenGL, with the depth
// buffer when one was asked for. Frames are drawn into it, read back from it,
// and shown by scaling it into the window.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "backends/gl/gl_resources.h"
#include "backends/gl/gl_state.h"
#include "platform/d3d8.h"

// A rectangle of the back buffer and where it goes in an image.
struct GlReadPiece {
    RECT rect;
    POINT to;
};

// Rectangles of a frame on their way into an image surface's memory: copied,
// upside down, into a framebuffer of the back buffer's as OpenGL finishes the
// frame, and read from there into the image, rows top-down, when they are
// first needed. Whoever waits for them waits as late as it can, while the
// next frame is drawn. The back buffer lands it before it goes or reuses the
// copy.
class GlPendingRead {
public:
    GlPendingRead(GlStateCache& state, GLuint copy, GlMemorySurface& image, std::vector<GlReadPiece> pieces)
        : state_(state), copy_(copy), image_(image), pieces_(std::move(pieces)) {}
    GlPendingRead(const GlPendingRead&) = delete;
    GlPendingRead& operator=(const GlPendingRead&) = delete;

    // Waits for the pixels and copies them into the image. Once is enough.
    void land();

private:
    GlStateCache& state_;
    GLuint copy_;  // the framebuffer holding the copy
    GlMemorySurface& image_;
    std::vector<GlReadPiece> pieces_;
    bool landed_ = false;
};

// An image surface in system memory, what CopyRects copies the back buffer
// into. What was copied is there whenever the surface is locked, as in
// Direct3D; it arrives from OpenGL only then.
class GlImageSurface final : public GlMemorySurface {
public:
    GlImageSurface(UINT width, UINT height, D3DFORMAT format)
        : GlMemorySurface(width, height, format, D3DPOOL_SYSTEMMEM) {}

    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        land_pending_read();
        return GlMemorySurface::LockRect(locked, rect, flags);
    }
    // Takes a read on its way, after what an earlier one brought.
    void receive(std::shared_ptr<GlPendingRead> read) {
        land_pending_read();
        pending_ = std::move(read);
    }
    void land_pending_read() {
        if (pending_) pending_->land();
        pending_.reset();
    }

private:
    std::shared_ptr<GlPendingRead> pending_;
};

class GlBackBuffer {
public:
    // depth_format D3DFMT_UNKNOWN: no depth buffer.
    GlBackBuffer(GlStateCache& state, int width, int height, D3DFORMAT format, D3DFORMAT depth_format);
    ~GlBackBuffer();
    GlBackBuffer(const GlBackBuffer&) = delete;
    GlBackBuffer& operator=(const GlBackBuffer&) = delete;

    // False (with the reason on stderr) when OpenGL will not draw into it.
    bool complete() const { return complete_; }
    bool has_depth() const { return depth_buffer_ != 0; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Takes another size; what it held is gone. False (with the reason on
    // stderr) when OpenGL will not draw into it at that size.
    bool resize(int width, int height);

    // Makes it the target of what is drawn and cleared.
    void bind_for_drawing();
    // Clears the given Direct3D rectangles (rows top-down), or all of it.
    void clear(GLbitfield mask, const D3DRECT* rects, DWORD count);
    // Starts reading rectangles into the image at their points, rows
    // top-down as Direct3D lays them out; the pixels land in the image when
    // the read is landed.
    std::shared_ptr<GlPendingRead> start_read(std::vector<GlReadPiece> pieces, GlMemorySurface& image);
    // Puts the frame into the rectangle of the window's framebuffer given,
    // scaled where the sizes differ; the rest of the window black.
    void show(int window_width, int window_height, const RECT& shown);
    // Bounds the frames the driver has queued: marks the end of the frame
    // just finished, then waits for the frame before it.
    void wait_for_previous_frame();
    // The same in two steps, for a frame that is read back: first waits for
    // the frame before (sending this one on), then marks the end of what has
    // been sent by then.
    void finish_previous_frame();
    void fence_frame();

private:
    GlStateCache& state_;
    int width_;
    int height_;
    GLuint framebuffer_ = 0;
    GLuint color_buffer_ = 0;
    GLuint depth_buffer_ = 0;
    GLenum color_format_;
    GLenum depth_format_ = 0;
    // Two framebuffers that reads copy frames into, taken in turn, and the
    // read each holds for.
    struct ReadCopy {
        GLuint framebuffer = 0;
        GLuint color_buffer = 0;
        std::weak_ptr<GlPendingRead> read;
    };
    std::array<ReadCopy, 2> read_copies_{};
    std::size_t next_read_copy_ = 0;
    // Gives the buffers storage of the back buffer's size.
    void allocate();
    // Lands the reads still on their way and deletes their copies.
    void drop_read_copies();
    void wait_for(GLsync frame);

    GLsync previous_frame_ = nullptr;
    bool complete_ = false;
};
