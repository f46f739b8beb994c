// What the OpenGL Direct3D needs from the windowing system it draws in: a
// context on the show's window, and that window's size and buffer swap. The
// SDL host provides it on the desktop.
#pragma once

#include <memory>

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

    // What the device has set in this context.
    GlStateCache& state() { return state_; }

private:
    GlStateCache state_;
};

class GlWindowSystem {
public:
    virtual ~GlWindowSystem() = default;
    // The largest point size an OpenGL 3.3 core context draws here, or 0
    // (with the reason on stderr) when no such context can be made.
    virtual float probe() = 0;
    // A context on the show's window, made current, presenting without
    // waiting for the retrace; full_screen makes the window cover its
    // display first. Null, with the reason on stderr, when there is no window
    // or no context.
    virtual std::shared_ptr<GlContext> create_context(bool full_screen) = 0;
};
