#include "backends/gl/gl_back_buffer.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/pixel_formats.h"

GlBackBuffer::GlBackBuffer(GlStateCache& state, int width, int height, D3DFORMAT format, D3DFORMAT depth_format)
    : state_(state), width_(width), height_(height) {
    glGenFramebuffers(1, &framebuffer_);
    state_.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &color_buffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_buffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, format == D3DFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_buffer_);
    if (depth_format != D3DFMT_UNKNOWN) {
        glGenRenderbuffers(1, &depth_buffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, depth_format == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                              width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
    }
    state_.viewport(0, 0, width, height);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    complete_ = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete_)
        std::fprintf(stderr, "veltrane: the back buffer cannot be drawn into (framebuffer status 0x%04X).\n", status);
}

GlBackBuffer::~GlBackBuffer() {
    if (previous_frame_) glDeleteSync(previous_frame_);
    state_.bind_framebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &color_buffer_);
    glDeleteRenderbuffers(1, &depth_buffer_);
}

void GlBackBuffer::bind_for_drawing() {
    state_.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
    state_.viewport(0, 0, width_, height_);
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

std::size_t bytes_of(const GlReadPiece& piece, std::size_t pixel_bytes) {
    return static_cast<std::size_t>(piece.rect.right - piece.rect.left) *
           static_cast<std::size_t>(piece.rect.bottom - piece.rect.top) * pixel_bytes;
}

}  // namespace

std::shared_ptr<GlPendingRead> GlBackBuffer::start_read(std::shared_ptr<GlContext> context,
                                                        std::vector<GlReadPiece> pieces, GlMemorySurface& image) {
    const PixelTransfer transfer = transfer_of(image.format());
    const std::size_t pixel_bytes = bytes_per_pixel(image.format());
    std::size_t total = 0;
    for (const GlReadPiece& piece : pieces) total += bytes_of(piece, pixel_bytes);
    // The pixel pack buffer is bound only here and in landing, and let go at
    // once, so the state cache does not follow it.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(total), nullptr, GL_STREAM_READ);
    state_.bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::uintptr_t offset = 0;
    for (const GlReadPiece& piece : pieces) {
        const RECT& r = piece.rect;
        glReadPixels(r.left, height_ - r.bottom, r.right - r.left, r.bottom - r.top, transfer.format, transfer.type,
                     reinterpret_cast<void*>(offset));
        offset += bytes_of(piece, pixel_bytes);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return std::make_shared<GlPendingRead>(std::move(context), image, std::move(pieces), buffer);
}

GlPendingRead::~GlPendingRead() {
    if (!context_) return;
    context_->make_current();
    glDeleteBuffers(1, &buffer_);
}

void GlPendingRead::land() {
    if (!context_) return;
    const std::size_t pixel_bytes = bytes_per_pixel(image_.format());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    GLint size = 0;
    glGetBufferParameteriv(GL_PIXEL_PACK_BUFFER, GL_BUFFER_SIZE, &size);
    const auto* read = static_cast<const BYTE*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, size, GL_MAP_READ_BIT));
    if (read) {
        // The framebuffer's rows run bottom-up: each row is turned over as it
        // is copied.
        for (const GlReadPiece& piece : pieces_) {
            const auto row_bytes = static_cast<std::size_t>(piece.rect.right - piece.rect.left) * pixel_bytes;
            const LONG rows = piece.rect.bottom - piece.rect.top;
            BYTE* first_row = image_.bits() + static_cast<std::ptrdiff_t>(piece.to.y) * image_.pitch() +
                              static_cast<std::ptrdiff_t>(piece.to.x) * static_cast<std::ptrdiff_t>(pixel_bytes);
            for (LONG row = 0; row < rows; ++row)
                std::memcpy(first_row + static_cast<std::ptrdiff_t>(row) * image_.pitch(),
                            read + static_cast<std::ptrdiff_t>(rows - 1 - row) * static_cast<std::ptrdiff_t>(row_bytes),
                            row_bytes);
            read += rows * static_cast<std::ptrdiff_t>(row_bytes);
        }
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer_);
    context_.reset();
}

void GlBackBuffer::show(int window_width, int window_height) {
    int shown_width = window_width, shown_height = window_height;
    if (static_cast<long>(window_width) * height_ > static_cast<long>(window_height) * width_)
        shown_width = window_height * width_ / height_;
    else
        shown_height = window_width * height_ / width_;
    const int left = (window_width - shown_width) / 2, bottom = (window_height - shown_height) / 2;

    state_.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    state_.viewport(0, 0, window_width, window_height);
    state_.clear_color(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    state_.bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBlitFramebuffer(0, 0, width_, height_, left, bottom, left + shown_width, bottom + shown_height,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

// With nothing shown and nothing read back, no call ever waits for the
// driver, and a software renderer queues frame after frame in memory.
// Waiting for the frame before this one bounds the queue to one frame while
// the driver still works on this frame as the next one is built.
void GlBackBuffer::wait_for_previous_frame() {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (previous_frame_) {
        glClientWaitSync(previous_frame_, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(previous_frame_);
    }
    previous_frame_ = fence;
}
