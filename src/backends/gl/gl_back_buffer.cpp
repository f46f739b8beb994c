// SPDX-License-Identifier: Zlib
#include "backends/gl/gl_back_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "platform/pixel_formats.h"

GlBackBuffer::GlBackBuffer(GlStateCache& state, int width, int height, D3DFORMAT format, D3DFORMAT depth_format)
    : state_(state), width_(width), height_(height), color_format_(format == D3DFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8) {
#ifndef VELTRANE_OPENGL_ES
    reads_top_down_ = epoxy_has_gl_extension("GL_MESA_pack_invert");
#endif
    if (depth_format != D3DFMT_UNKNOWN) {
        glGenRenderbuffers(1, &depth_buffer_);
        depth_format_ = depth_format == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
        glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, depth_format_, width_, height_);
    }
    complete_ = make_target(targets_[0]);
    bind_for_drawing();
}

GlBackBuffer::~GlBackBuffer() {
    if (previous_frame_) glDeleteSync(previous_frame_);
    state_.bind_framebuffer(GL_FRAMEBUFFER, 0);
    for (Target& target : targets_) {
        land_read(target);
        glDeleteFramebuffers(1, &target.framebuffer);
        glDeleteRenderbuffers(1, &target.color_buffer);
    }
    glDeleteRenderbuffers(1, &depth_buffer_);
}

bool GlBackBuffer::make_target(Target& target) {
    glGenFramebuffers(1, &target.framebuffer);
    glGenRenderbuffers(1, &target.color_buffer);
    return allocate(target);
}

bool GlBackBuffer::allocate(Target& target) {
    state_.bind_framebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, target.color_buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, color_format_, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color_buffer);
    if (depth_buffer_) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        say("gl", MessageLevel::Error, "the back buffer cannot be drawn into at %dx%d (framebuffer status 0x%04X).",
            width_, height_, status);
        return false;
    }
    // What a frame drawn into the other target would find is what this one
    // held: nothing, as both start black.
    state_.clear_color(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void GlBackBuffer::land_read(Target& target) {
    if (const auto read = target.read.lock()) read->land();
    target.read.reset();
}

bool GlBackBuffer::resize(int width, int height) {
    if (width == width_ && height == height_) return complete_;
    width_ = width;
    height_ = height;
    if (depth_buffer_) {
        glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, depth_format_, width_, height_);
    }
    complete_ = true;
    for (Target& target : targets_) {
        land_read(target);
        if (target.framebuffer) complete_ = allocate(target) && complete_;
    }
    bind_for_drawing();
    return complete_;
}

void GlBackBuffer::bind_for_drawing() {
    Target& target = targets_[drawn_];
    // What is drawn must not reach a read of the frame before it.
    if (!target.read.expired()) land_read(target);
    state_.bind_framebuffer(GL_FRAMEBUFFER, target.framebuffer);
    state_.viewport(0, 0, width_, height_);
}

void GlBackBuffer::next_frame() {
    if (targets_[drawn_].read.expired()) return;
    const std::size_t next = (drawn_ + 1) % targets_.size();
    if (!targets_[next].framebuffer && !make_target(targets_[next])) {
        // Without a second framebuffer, the read lands before the next
        // frame is drawn.
        glDeleteFramebuffers(1, &targets_[next].framebuffer);
        glDeleteRenderbuffers(1, &targets_[next].color_buffer);
        targets_[next] = Target{};
        return;
    }
    drawn_ = next;
}

void GlBackBuffer::clear(GLbitfield mask, const D3DRECT* rects, DWORD count) {
    bind_for_drawing();
    if (count == 0 || !rects) {
        glClear(mask);
        return;
    }
    // Direct3D rectangles run top-down; the framebuffer's rows run bottom-up.
    state_.enable(GL_SCISSOR_TEST, true);
    for (DWORD i = 0; i < count; ++i) {
        const D3DRECT& r = rects[i];
        glScissor(r.x1, height_ - r.y2, r.x2 - r.x1, r.y2 - r.y1);
        glClear(mask);
    }
    state_.enable(GL_SCISSOR_TEST, false);
}

namespace {

#ifdef VELTRANE_OPENGL_ES
// OpenGL ES reads any colour buffer as RGBA bytes: each row is stored in the
// image's format, 32-bit pixels as blue, green, red, alpha bytes, R5G6B5 as a
// 16-bit word with red in the top bits.
void store_rgba_row(const std::uint8_t* rgba, BYTE* out, D3DFORMAT format, GLsizei width) {
    for (GLsizei x = 0; x < width; ++x, rgba += 4) {
        if (format == D3DFMT_R5G6B5) {
            const unsigned pixel = (rgba[0] >> 3) << 11 | (rgba[1] >> 2) << 5 | rgba[2] >> 3;
            *out++ = static_cast<BYTE>(pixel & 0xFF);
            *out++ = static_cast<BYTE>(pixel >> 8);
        } else {
            *out++ = rgba[2];
            *out++ = rgba[1];
            *out++ = rgba[0];
            *out++ = rgba[3];
        }
    }
}
#else
// How OpenGL hands over the back buffer in an image's format.
PixelTransfer read_transfer_of(D3DFORMAT format) {
    if (format == D3DFMT_R5G6B5) return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
}
#endif

}  // namespace

std::shared_ptr<GlPendingRead> GlBackBuffer::start_read(std::vector<GlReadPiece> pieces, GlMemorySurface& image) {
    Target& target = targets_[drawn_];
    land_read(target);
    auto read =
        std::make_shared<GlPendingRead>(state_, target.framebuffer, height_, reads_top_down_, image, std::move(pieces));
    target.read = read;
    return read;
}

void GlPendingRead::land() {
    if (landed_) return;
    landed_ = true;
    const auto pixel_bytes = static_cast<std::ptrdiff_t>(bytes_per_pixel(image_.format()));
    state_.bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The framebuffer's rows run bottom-up: Direct3D rows top to bottom are
    // OpenGL rows height - bottom up to height - top.
#ifdef VELTRANE_OPENGL_ES
    std::vector<std::uint8_t> rgba;
    for (const GlReadPiece& piece : pieces_) {
        const RECT& r = piece.rect;
        const GLsizei width = r.right - r.left, height = r.bottom - r.top;
        rgba.resize(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(r.left, framebuffer_height_ - r.bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        BYTE* first_row = image_.bits() + static_cast<std::ptrdiff_t>(piece.to.y) * image_.pitch() +
                          static_cast<std::ptrdiff_t>(piece.to.x) * pixel_bytes;
        for (GLsizei row = 0; row < height; ++row)
            store_rgba_row(rgba.data() + static_cast<std::size_t>(height - 1 - row) * width * 4,
                           first_row + static_cast<std::ptrdiff_t>(row) * image_.pitch(), image_.format(), width);
    }
    (void)reads_top_down_;
#else
    const PixelTransfer transfer = read_transfer_of(image_.format());
    std::vector<BYTE> bottom_up;
    for (const GlReadPiece& piece : pieces_) {
        const RECT& r = piece.rect;
        const GLsizei width = r.right - r.left, height = r.bottom - r.top;
        BYTE* first_row = image_.bits() + static_cast<std::ptrdiff_t>(piece.to.y) * image_.pitch() +
                          static_cast<std::ptrdiff_t>(piece.to.x) * pixel_bytes;
        if (reads_top_down_) {
            glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
            glPixelStorei(GL_PACK_ROW_LENGTH, image_.pitch() / static_cast<GLint>(pixel_bytes));
            glReadPixels(r.left, framebuffer_height_ - r.bottom, width, height, transfer.format, transfer.type,
                         first_row);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
            continue;
        }
        // Elsewhere the rows are turned over on their way into the image.
        const auto row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(pixel_bytes);
        bottom_up.resize(row_bytes * static_cast<std::size_t>(height));
        glReadPixels(r.left, framebuffer_height_ - r.bottom, width, height, transfer.format, transfer.type,
                     bottom_up.data());
        for (GLsizei row = 0; row < height; ++row)
            std::memcpy(first_row + static_cast<std::ptrdiff_t>(row) * image_.pitch(),
                        bottom_up.data() + static_cast<std::size_t>(height - 1 - row) * row_bytes, row_bytes);
    }
#endif
}

void GlBackBuffer::show(int window_width, int window_height, const RECT& shown) {
    // OpenGL counts the window's rows from the bottom.
    const int left = shown.left, bottom = window_height - shown.bottom;
    const int shown_width = shown.right - shown.left, shown_height = shown.bottom - shown.top;

    state_.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    state_.viewport(0, 0, window_width, window_height);
    state_.clear_color(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    state_.bind_framebuffer(GL_READ_FRAMEBUFFER, targets_[drawn_].framebuffer);
    // A frame drawn at the size it is shown at is copied pixel for pixel.
    const bool same_size = shown_width == width_ && shown_height == height_;
    glBlitFramebuffer(0, 0, width_, height_, left, bottom, left + shown_width, bottom + shown_height,
                      GL_COLOR_BUFFER_BIT, same_size ? GL_NEAREST : GL_LINEAR);
}

// With nothing shown and nothing read back, no call ever waits for the
// driver, and a software renderer queues frame after frame in memory.
// Waiting for the frame before this one bounds the queue to one frame while
// the driver still works on this frame as the next one is built.
// WebGL waits for no fence, and bounds what it queues itself.
void GlBackBuffer::wait_for_previous_frame() {
    GLsync earlier = previous_frame_;
    fence_frame();
    wait_for(earlier);
}

void GlBackBuffer::finish_previous_frame() {
    glFlush();
    wait_for(previous_frame_);
    previous_frame_ = nullptr;
}

void GlBackBuffer::fence_frame() {
#ifndef VELTRANE_OPENGL_ES
    previous_frame_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
#endif
    glFlush();
}

void GlBackBuffer::wait_for(GLsync frame) {
    if (!frame) return;
    glClientWaitSync(frame, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(frame);
}
