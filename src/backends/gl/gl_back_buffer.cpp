#include "backends/gl/gl_back_buffer.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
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

void GlBackBuffer::read(const RECT& rect, POINT to, GlMemorySurface& image) {
    const PixelTransfer transfer = transfer_of(image.format());
    const auto pixel_bytes = static_cast<std::ptrdiff_t>(bytes_per_pixel(image.format()));
    const GLsizei width = rect.right - rect.left, height = rect.bottom - rect.top;
    BYTE* first_row = image.bits() + static_cast<std::ptrdiff_t>(to.y) * image.pitch() + to.x * pixel_bytes;
    state_.bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, image.pitch() / static_cast<GLint>(pixel_bytes));
    // The framebuffer's rows run bottom-up: they arrive upside down and are
    // turned over where they landed.
    glReadPixels(rect.left, height_ - rect.bottom, width, height, transfer.format, transfer.type, first_row);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Whole rows through memcpy: byte by byte, the turn would cost more than
    // the read.
    const auto row_bytes = static_cast<std::size_t>(width * pixel_bytes);
    std::vector<BYTE> held(row_bytes);
    for (GLsizei top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        BYTE* upper = first_row + static_cast<std::ptrdiff_t>(top) * image.pitch();
        BYTE* lower = first_row + static_cast<std::ptrdiff_t>(bottom) * image.pitch();
        std::memcpy(held.data(), upper, row_bytes);
        std::memcpy(upper, lower, row_bytes);
        std::memcpy(lower, held.data(), row_bytes);
    }
}

void GlBackBuffer::show(int window_width, int window_height, const RECT* into) {
    int shown_width = window_width, shown_height = window_height;
    if (static_cast<long>(window_width) * height_ > static_cast<long>(window_height) * width_)
        shown_width = window_height * width_ / height_;
    else
        shown_height = window_width * height_ / width_;
    int left = (window_width - shown_width) / 2, bottom = (window_height - shown_height) / 2;
    if (into) {
        // Rows counted from the top, as Direct3D counts them.
        left = into->left;
        bottom = window_height - into->bottom;
        shown_width = into->right - into->left;
        shown_height = into->bottom - into->top;
    }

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
