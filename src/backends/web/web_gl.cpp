#include "backends/web/web_gl.h"

#include <emscripten/html5_webgl.h>

#include "backends/web/web_host.h"
#include "platform/messages.h"

namespace {

class WebGlContext final : public GlContext {
public:
    explicit WebGlContext(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context) : context_(context) {}

    void make_current() override { emscripten_webgl_make_context_current(context_); }
    void drawable_size(int& width, int& height) override {
        emscripten_webgl_get_drawing_buffer_size(context_, &width, &height);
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
