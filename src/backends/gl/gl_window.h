// SPDX-License-Identifier: Zlib
// What the OpenGL Direct3D needs from the windowing system it draws in: a
// context on the show's window, and that window's size and buffer swap. The
// SDL host provides it on the desktop.
#pragma once

#include <memory>
#include <string>

#include "backends/gl/gl_state.h"

// An OpenGL 3.3 core context on a window. Everything made in it (the device
// and its resources) holds it, so it goes only after the last of them; the
// implementation deletes it in its destructor.
class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes the context current again, so that what is made in it can be
    // given back after the device has gone.
    virtual void make_current() = 0;
    // The window's drawable area, in pixels.
    virtual void drawable_size(int& width, int& height) = 0;
    // Shows what was drawn into the window's own framebuffer.
    virtual void swap() = 0;
    // False while the window cannot be seen (minimised, or hidden).
    virtual bool window_shown() { return true; }
    // Lets a frame's time go by while the window cannot be seen: a few
    // hundredths of a second, less when the window hears of something.
    virtual void idle() {}
    // What draws: OpenGL's renderer string, or the browser's for WebGL.
    virtual std::string renderer();

    // What the device has set in this context.
    GlStateCache& state() { return state_; }

private:
    GlStateCache state_;
};

class GlWindowSystem {
public:
    virtual ~GlWindowSystem() = default;
    // A context on the show's window, made current, presenting without
    // waiting for the retrace. Null, with the reason on stderr, when there is
    // no window or no OpenGL 3.3 core context can be made on it.
    virtual std::shared_ptr<GlContext> create_context() = 0;
    // Makes the show's window cover its display.
    virtual void cover_display() = 0;
};
