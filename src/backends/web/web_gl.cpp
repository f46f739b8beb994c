// SPDX-License-Identifier: Zlib
#include "backends/web/web_gl.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include <algorithm>
#include <cmath>

#include "backends/web/web_host.h"
#include "platform/messages.h"

namespace {

// The canvas's drawing buffer takes the canvas's size on the page in the
// screen's own pixels, so that a frame drawn at that size is sharp.
void fit_canvas_to_page() {
    double css_width = 0.0, css_height = 0.0;
    if (emscripten_get_element_css_size(kCanvasSelector, &css_width, &css_height) != EMSCRIPTEN_RESULT_SUCCESS) return;
    const double ratio = emscripten_get_device_pixel_ratio();
    const int width = std::max(1, static_cast<int>(std::lround(css_width * ratio)));
    const int height = std::max(1, static_cast<int>(std::lround(css_height * ratio)));
    int now_width = 0, now_height = 0;
    emscripten_get_canvas_element_size(kCanvasSelector, &now_width, &now_height);
    if (now_width != width || now_height != height) emscripten_set_canvas_element_size(kCanvasSelector, width, height);
}

class WebGlContext final : public GlContext {
public:
    explicit WebGlContext(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context) : context_(context) {}

    void make_current() override { emscripten_webgl_make_context_current(context_); }
    // What the browser gave the drawing buffer, which may be less than asked.
    void drawable_size(int& width, int& height) override {
        fit_canvas_to_page();
        emscripten_webgl_get_drawing_buffer_size(context_, &width, &height);
    }
    // WebGL names its renderer only through an extension, where the browser
    // offers it.
    std::string renderer() override {
        char name[256] = "";
        EM_ASM(
            {
                const gl = document.querySelector(UTF8ToString($0)).getContext("webgl2");
                const info = gl && gl.getExtension("WEBGL_debug_renderer_info");
                const name = gl ? gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) : "";
                stringToUTF8(String(name), $1, $2);
            },
            kCanvasSelector, name, sizeof name);
        return name;
    }
    // The browser shows the canvas when the page's turn returns.
    void swap() override {}

private:
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_;
};

// The canvas needs no depth or alpha of its own (the back buffer is a
// framebuffer of its own, and what it shows is opaque), and no multisampling:
// OpenGL ES cannot scale a frame into a multisampled framebuffer.
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE create_webgl2_context() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    return emscripten_webgl_create_context(kCanvasSelector, &attributes);
}

}  // namespace

std::shared_ptr<GlContext> WebGlWindows::create_context() {
    if (context_ <= 0) context_ = create_webgl2_context();
    if (context_ <= 0) {
        say("web", MessageLevel::Error, "this browser offers no WebGL 2.");
        return nullptr;
    }
    emscripten_webgl_make_context_current(context_);
    return std::make_shared<WebGlContext>(context_);
}
