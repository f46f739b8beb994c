// A device's back buffer: a framebuffer of its own in OpenGL, with the depth
// buffer when one was asked for. Frames are drawn into it, read back from it,
// and shown by scaling it into the window.
#pragma once

#include "backends/gl/gl_resources.h"
#include "backends/gl/gl_state.h"
#include "platform/d3d8.h"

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

    // Makes it the target of what is drawn and cleared.
    void bind_for_drawing();
    // Clears the given Direct3D rectangles (rows top-down), or all of it.
    void clear(GLbitfield mask, const D3DRECT* rects, DWORD count);
    // Reads a rectangle into the image at the point, rows top-down as
    // Direct3D lays them out.
    void read(const RECT& rect, POINT to, GlMemorySurface& image);
    // Scales the frame into the window's framebuffer: into the rectangle
    // given, or else as large as it fits with its aspect kept; the rest
    // black.
    void show(int window_width, int window_height, const RECT* into = nullptr);
    // Bounds the frames the driver has queued: waits for the frame before the
    // one just finished.
    void wait_for_previous_frame();

private:
    GlStateCache& state_;
    int width_;
    int height_;
    GLuint framebuffer_ = 0;
    GLuint color_buffer_ = 0;
    GLuint depth_buffer_ = 0;
    GLsync previous_frame_ = nullptr;
    bool complete_ = false;
};
