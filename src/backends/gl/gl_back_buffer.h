// SPDX-License-Identifier: Zlib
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

// Rectangles of a frame on their way into an image surface's memory, read
// straight from the framebuffer the frame was drawn into when they are first
// needed, rows top-down. Whoever waits for them waits as late as it can: the
// back buffer draws the next frame into a framebuffer of its own when the
// swap chain lets a presented frame's pixels go, and lands a read before
// anything else is drawn into its framebuffer, before it goes and before it
// changes size.
class GlPendingRead {
public:
    GlPendingRead(GlStateCache& state, GLuint framebuffer, int framebuffer_height, bool reads_top_down,
                  GlMemorySurface& image, std::vector<GlReadPiece> pieces)
        : state_(state),
          framebuffer_(framebuffer),
          framebuffer_height_(framebuffer_height),
          reads_top_down_(reads_top_down),
          image_(image),
          pieces_(std::move(pieces)) {}
    GlPendingRead(const GlPendingRead&) = delete;
    GlPendingRead& operator=(const GlPendingRead&) = delete;

    // Waits for the pixels and copies them into the image. Once is enough.
    void land();
    bool landed() const { return landed_; }

private:
    GlStateCache& state_;
    GLuint framebuffer_;
    int framebuffer_height_;
    // Whether OpenGL hands rows over top-down (MESA_pack_invert), straight
    // into the image.
    bool reads_top_down_;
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
    // the read is landed. Nothing is copied in OpenGL meanwhile: the read
    // keeps the frame's framebuffer for itself until then.
    std::shared_ptr<GlPendingRead> start_read(std::vector<GlReadPiece> pieces, GlMemorySurface& image);
    // After a frame is presented whose pixels the swap chain lets go: if a
    // read of it is still on its way, the next frame is drawn into the other
    // framebuffer, and neither the read nor the drawing waits for the other.
    void next_frame();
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
    // A framebuffer frames are drawn into, and the read of its frame still
    // on its way, if any. The second is made when first needed, and both
    // share the depth buffer.
    struct Target {
        GLuint framebuffer = 0;
        GLuint color_buffer = 0;
        std::weak_ptr<GlPendingRead> read;
    };
    // Makes the target's framebuffer and gives it storage of the back
    // buffer's size; false (with the reason on stderr) when OpenGL will not
    // draw into it.
    bool make_target(Target& target);
    bool allocate(Target& target);
    // Lands the target's read, if one is still on its way.
    static void land_read(Target& target);
    void wait_for(GLsync frame);

    GlStateCache& state_;
    int width_;
    int height_;
    std::array<Target, 2> targets_{};
    std::size_t drawn_ = 0;  // the target frames are drawn into now
    GLuint depth_buffer_ = 0;
    GLenum color_format_;
    GLenum depth_format_ = 0;
    bool reads_top_down_ = false;
    GLsync previous_frame_ = nullptr;
    bool complete_ = false;
};
