// WebGL 2 on the page's canvas: what the OpenGL Direct3D draws in, in the
// browser.
#pragma once

#include <emscripten/html5_webgl.h>

#include <memory>

#include "backends/gl/gl_window.h"

// The canvas has one WebGL 2 context for the page's whole life, made at the
// first probe: every run of the show in the page draws in it.
class WebGlWindows final : public GlWindowSystem {
public:
    // 0, with the reason on stderr, when the browser has no WebGL 2.
    float probe() override;
    // The canvas's context, made current. The page, not the show, makes the
    // canvas fill the screen.
    std::shared_ptr<GlContext> create_context(bool full_screen) override;

private:
    // Until a context is made: 0, or what emscripten said instead of one.
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
};
