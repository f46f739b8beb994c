// SPDX-License-Identifier: Zlib
#include "backends/gl/gl_device.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "backends/gl/gl_back_buffer.h"
#include "backends/gl/gl_pipeline.h"
#include "backends/gl/gl_resources.h"
#include "platform/com_ref.h"
#include "platform/frame_fit.h"
#include "platform/messages.h"
#include "platform/pixel_formats.h"

namespace {

// The widest and tallest image surface made; it keeps sizes far from overflow.
constexpr UINT kLargestImageSide = 16384;

#if !defined(NDEBUG) && !defined(VELTRANE_OPENGL_ES)
// Debug and sanitizer builds stop at the first OpenGL error, inside the call
// that made it, so a test that makes one fails there.
void APIENTRY stop_on_gl_error(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
    if (type != GL_DEBUG_TYPE_ERROR) return;
    say("gl", MessageLevel::Error, "OpenGL error: %s", message);
    std::abort();
}
#endif

// OpenGL ES 3.0 has no debug output.
void watch_for_gl_errors() {
#if !defined(NDEBUG) && !defined(VELTRANE_OPENGL_ES)
    if (!epoxy_has_gl_extension("GL_KHR_debug")) return;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(stop_on_gl_error, nullptr);
#endif
}

// What the back buffer holds: 16-bit when asked for, else 32-bit.
D3DFORMAT back_buffer_format(const D3DPRESENT_PARAMETERS& parameters) {
    switch (parameters.BackBufferFormat) {
    case D3DFMT_R5G6B5:
    case D3DFMT_A8R8G8B8: return parameters.BackBufferFormat;
    default: return D3DFMT_X8R8G8B8;
    }
}

D3DFORMAT depth_format(const D3DPRESENT_PARAMETERS& parameters) {
    return parameters.EnableAutoDepthStencil ? parameters.AutoDepthStencilFormat : D3DFMT_UNKNOWN;
}

// Whether a rectangle of the source lies inside it and, placed at the point,
// inside the destination.
bool rect_fits(const RECT& rect, const POINT& to, LONG source_width, LONG source_height, LONG destination_width,
               LONG destination_height) {
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    return rect.left >= 0 && rect.top >= 0 && width > 0 && height > 0 && rect.right <= source_width &&
           rect.bottom <= source_height && to.x >= 0 && to.y >= 0 && to.x <= destination_width - width &&
           to.y <= destination_height - height;
}

// The size a frame shown in the rectangle is drawn at, following the window:
// the rectangle's, within the largest side. False for an empty rectangle.
bool size_drawn_for(const RECT& shown, int largest_side, int& width, int& height) {
    if (shown.right - shown.left < 1 || shown.bottom - shown.top < 1) return false;
    width = shown.right - shown.left;
    height = shown.bottom - shown.top;
    frame_size_within(width, height, largest_side);
    return true;
}

// The size of the first frame: where it follows the window, the frame as
// the window shows it now.
FrameScale first_frame(GlContext& context, const D3DPRESENT_PARAMETERS& parameters, const GlFrameSize& size) {
    FrameScale frame{static_cast<int>(parameters.BackBufferWidth), static_cast<int>(parameters.BackBufferHeight),
                     static_cast<int>(parameters.BackBufferWidth), static_cast<int>(parameters.BackBufferHeight)};
    if (size.width > 0 && size.height > 0) {
        frame.frame_width = size.width;
        frame.frame_height = size.height;
    } else if (size.as_shown) {
        int width = 0, height = 0;
        context.drawable_size(width, height);
        size_drawn_for(fit_frame(width, height, frame.show_width, frame.show_height), size.largest_side,
                       frame.frame_width, frame.frame_height);
    }
    return frame;
}

class GlDevice final : public IDirect3DDevice8 {
public:
    GlDevice(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& parameters, PresentHook present_hook,
             const GlFrameSize& frame_size, GlFrames frames)
        : context_(std::move(context)),
          present_hook_(std::move(present_hook)),
          draws_(frames == GlFrames::Drawn),
          keeps_presented_frames_(parameters.SwapEffect == D3DSWAPEFFECT_COPY),
          frame_size_(frame_size),
          frame_(first_frame(*context_, parameters, frame_size)),
          back_buffer_surface_(*this, static_cast<UINT>(frame_.frame_width), static_cast<UINT>(frame_.frame_height),
                               back_buffer_format(parameters)),
          back_buffer_(context_->state(), frame_.frame_width, frame_.frame_height, parameters.BackBufferFormat,
                       depth_format(parameters)),
          pipeline_(context_->state()),
          render_states_(default_render_states(back_buffer_.has_depth())) {
        pipeline_.set_frame(frame_);
        if (draws_ && usable()) draw_nothing();
    }

    bool usable() const { return back_buffer_.complete() && pipeline_.usable(); }

    // Everything the device made in the context goes while it is current;
    // resources still held elsewhere keep the context until they go too.
    ~GlDevice() override {
        context_->make_current();
        texture_.reset();
        stream_buffer_.reset();
        index_buffer_.reset();
    }

    HRESULT BeginScene() override {
        if (in_scene_) return D3DERR_INVALIDCALL;
        in_scene_ = true;
        back_buffer_.bind_for_drawing();
        return D3D_OK;
    }

    HRESULT EndScene() override {
        if (!in_scene_) return D3DERR_INVALIDCALL;
        in_scene_ = false;
        return D3D_OK;
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) override {
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
        if ((flags & D3DCLEAR_ZBUFFER) && back_buffer_.has_depth()) mask |= GL_DEPTH_BUFFER_BIT;
        if (!mask) return D3DERR_INVALIDCALL;
        if (!draws_) return D3D_OK;
        GlStateCache& state = context_->state();
        state.clear_color(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                          (color >> 24) / 255.0f);
        state.clear_depth(z);
        if (!drawing_) return D3D_OK;
        if (count == 0 || !rects) {
            back_buffer_.clear(mask, nullptr, 0);
            return D3D_OK;
        }
        std::vector<D3DRECT> scaled(rects, rects + count);
        for (D3DRECT& rect : scaled) rect = scaled_rect(rect, frame_);
        back_buffer_.clear(mask, scaled.data(), count);
        return D3D_OK;
    }

    HRESULT Present(const RECT*, const RECT* destination, HWND, const RGNDATA*) override {
        if (present_hook_) {
            // The frame before is finished first, so what the hook copies out
            // of it at this frame is there to read without waiting for this
            // one.
            if (draws_) back_buffer_.finish_previous_frame();
            present_hook_(*this);
            if (draws_) back_buffer_.fence_frame();
            // A swap chain that lets the presented pixels go may draw the
            // next frame elsewhere while the hook's read of this one waits.
            if (!keeps_presented_frames_) back_buffer_.next_frame();
            return D3D_OK;
        }
        if (drawing_) {
            int width = 0, height = 0;
            context_->drawable_size(width, height);
            const RECT shown =
                destination ? *destination : fit_frame(width, height, frame_.show_width, frame_.show_height);
            back_buffer_.show(width, height, shown);
            context_->swap();
            if (frame_size_.as_shown) follow(shown);
        }
        // A window nobody sees is not drawn in: frames go by without a
        // pixel drawn, and the show's clock with them, until it is shown
        // again. Each such frame waits a while, or until the window hears
        // of something.
        drawing_ = context_->window_shown();
        if (!drawing_) context_->idle();
        return D3D_OK;
    }

    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override {
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
        back_buffer_surface_.AddRef();
        *surface = &back_buffer_surface_;
        return D3D_OK;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        if (state >= render_states_.size()) return D3DERR_INVALIDCALL;
        render_states_[state] = value;
        return D3D_OK;
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        if (state >= render_states_.size() || !value) return D3DERR_INVALIDCALL;
        *value = render_states_[state];
        return D3D_OK;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        if (stage != 0) return D3DERR_INVALIDCALL;
        DWORD* field = stage_field(type);
        if (!field) return D3DERR_INVALIDCALL;
        *field = value;
        return D3D_OK;
    }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override {
        if (stage != 0) return D3DERR_INVALIDCALL;
        // What is bound holds a reference, as in Direct3D: releasing a bound
        // texture leaves it alive until it is unbound.
        texture_ = ComRef<GlTexture>::share(static_cast<GlTexture*>(texture));
        return D3D_OK;
    }

    HRESULT SetVertexShader(DWORD fvf) override {
        if ((fvf & ~(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)) != 0 || !(fvf & D3DFVF_XYZRHW))
            return D3DERR_INVALIDCALL;
        fvf_ = fvf;
        return D3D_OK;
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL,
                          IDirect3DTexture8** texture) override {
        if (!texture) return D3DERR_INVALIDCALL;
        *texture = nullptr;
        if (width == 0 || height == 0 || width > kLargestGlSide || height > kLargestGlSide ||
            !GlTexture::supports(format))
            return D3DERR_INVALIDCALL;
        *texture = new GlTexture(context_, width, height, levels, format);
        return D3D_OK;
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8** buffer) override {
        if (!buffer) return D3DERR_INVALIDCALL;
        *buffer = length ? new GlVertexBuffer(context_, length) : nullptr;
        return length ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT CreateIndexBuffer(UINT length, DWORD, D3DFORMAT format, D3DPOOL, IDirect3DIndexBuffer8** buffer) override {
        if (!buffer) return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        if (length == 0 || format != D3DFMT_INDEX16) return D3DERR_INVALIDCALL;
        *buffer = new GlIndexBuffer(context_, length);
        return D3D_OK;
    }

    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override {
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (width == 0 || height == 0 || width > kLargestImageSide || height > kLargestImageSide ||
            bytes_per_pixel(format) == 0)
            return D3DERR_INVALIDCALL;
        *surface = new GlImageSurface(width, height, format);
        return D3D_OK;
    }

    // Copies from the back buffer into an image surface, the one pair there
    // is a use for. As in Direct3D, no format is converted; a null array of
    // rectangles copies the whole back buffer to the top-left corner, and a
    // null array of points puts each rectangle where it was in the source.
    // The pixels are waited for only when the image is locked, so a caller
    // that locks it later lets the frame finish meanwhile.
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT rect_count,
                      IDirect3DSurface8* destination, const POINT* destination_points) override {
        auto* image = dynamic_cast<GlImageSurface*>(destination);
        if (source != &back_buffer_surface_ || !image || image->locked() ||
            image->format() != back_buffer_surface_.format())
            return D3DERR_INVALIDCALL;
        const LONG width = back_buffer_.width(), height = back_buffer_.height();
        const RECT whole{0, 0, width, height};
        if (!source_rects) {
            source_rects = &whole;
            rect_count = 1;
            destination_points = nullptr;
        }
        const auto point_of = [&](UINT i) {
            return destination_points ? destination_points[i] : POINT{source_rects[i].left, source_rects[i].top};
        };
        for (UINT i = 0; i < rect_count; ++i)
            if (!rect_fits(source_rects[i], point_of(i), width, height, static_cast<LONG>(image->width()),
                           static_cast<LONG>(image->height())))
                return D3DERR_INVALIDCALL;
        std::vector<GlReadPiece> pieces;
        for (UINT i = 0; i < rect_count; ++i) pieces.push_back({source_rects[i], point_of(i)});
        image->receive(back_buffer_.start_read(std::move(pieces), *image));
        return D3D_OK;
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override {
        if (stream != 0) return D3DERR_INVALIDCALL;
        stream_buffer_ = ComRef<GlVertexBuffer>::share(static_cast<GlVertexBuffer*>(buffer));
        stream_stride_ = stride;
        return D3D_OK;
    }

    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) override {
        index_buffer_ = ComRef<GlIndexBuffer>::share(static_cast<GlIndexBuffer*>(buffer));
        base_vertex_ = base_vertex_index;
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override {
        Primitives primitives{};
        if (!stream_buffer_ || stream_stride_ == 0 || !primitives_of(type, primitive_count, primitives))
            return D3DERR_INVALIDCALL;
        if (!draws_ || !drawing_) return D3D_OK;
        if (!prepare_draw(stream_buffer_->name(), stream_stride_, 0, primitives.mode)) return D3DERR_NOTAVAILABLE;
        glDrawArrays(primitives.mode, static_cast<GLint>(start_vertex), primitives.vertices);
        return D3D_OK;
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT start_index, UINT primitive_count) override {
        Primitives primitives{};
        if (!stream_buffer_ || !index_buffer_ || stream_stride_ == 0 ||
            !primitives_of(type, primitive_count, primitives))
            return D3DERR_INVALIDCALL;
        if (!draws_ || !drawing_) return D3D_OK;
        // OpenGL ES has no base vertex for indices: the attributes start at it.
        if (!prepare_draw(stream_buffer_->name(), stream_stride_, base_vertex_, primitives.mode))
            return D3DERR_NOTAVAILABLE;
        context_->state().bind_buffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_->name());
        glDrawElements(primitives.mode, primitives.vertices, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(std::uintptr_t{start_index} * 2));
        return D3D_OK;
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) override {
        Primitives primitives{};
        if (!vertices || stride == 0 || !primitives_of(type, primitive_count, primitives)) return D3DERR_INVALIDCALL;
        if (draws_ && drawing_) {
            const GLuint buffer =
                pipeline_.upload_vertices(vertices, static_cast<GLsizeiptr>(primitives.vertices) * stride);
            if (!prepare_draw(buffer, stride, 0, primitives.mode)) return D3DERR_NOTAVAILABLE;
            glDrawArrays(primitives.mode, 0, primitives.vertices);
        }
        // Direct3D forgets the stream source after a draw from memory.
        stream_buffer_.reset();
        stream_stride_ = 0;
        return D3D_OK;
    }

private:
    DWORD* stage_field(D3DTEXTURESTAGESTATETYPE type) {
        switch (type) {
        case D3DTSS_COLOROP: return &stage0_.color_op;
        case D3DTSS_COLORARG1: return &stage0_.color_arg1;
        case D3DTSS_COLORARG2: return &stage0_.color_arg2;
        case D3DTSS_ALPHAOP: return &stage0_.alpha_op;
        case D3DTSS_ALPHAARG1: return &stage0_.alpha_arg1;
        case D3DTSS_ALPHAARG2: return &stage0_.alpha_arg2;
        case D3DTSS_ADDRESSU: return &stage0_.address_u;
        case D3DTSS_ADDRESSV: return &stage0_.address_v;
        case D3DTSS_MAGFILTER: return &stage0_.mag_filter;
        case D3DTSS_MINFILTER: return &stage0_.min_filter;
        case D3DTSS_MIPFILTER: return &stage0_.mip_filter;
        default: return nullptr;
        }
    }

    // The next frame is drawn at the size this one was shown at.
    void follow(const RECT& shown) {
        int width = 0, height = 0;
        if (!size_drawn_for(shown, frame_size_.largest_side, width, height) ||
            (width == frame_.frame_width && height == frame_.frame_height))
            return;
        if (!back_buffer_.resize(width, height)) {
            // A size OpenGL will not draw at: the frames keep the size they
            // had, and follow the window no more.
            frame_size_.as_shown = false;
            back_buffer_.resize(frame_.frame_width, frame_.frame_height);
            return;
        }
        frame_.frame_width = width;
        frame_.frame_height = height;
        back_buffer_surface_.resize(static_cast<UINT>(width), static_cast<UINT>(height));
        pipeline_.set_frame(frame_);
    }

    // A rasteriser may compile code at a program's first draw: Mesa's llvmpipe
    // compiles there its set-up of triangles and points, once for each set of
    // inputs the fragment shaders read (about 3 ms each), and the code for the
    // draw's states. Drawn here with nothing in them, those of the commonest
    // draws are compiled before the show's clock starts rather than in its
    // first frame: an untextured triangle; textured triangles with the first
    // texture stage as Direct3D starts it (the texel's colour weighted by the
    // diffuse colour, its alpha alone) and with the alpha weighted too;
    // textured point sprites as the stage starts. Without a depth test, as the
    // show draws. A draw reading other inputs has its set-up made when it
    // first comes.
    void draw_nothing() {
        struct Vertex {
            float x, y, z, rhw;
            D3DCOLOR diffuse;
            float u, v;
        };
        // One point beyond the top left corner: a triangle of no area there,
        // and a point of a pixel, both outside the frame.
        const Vertex corners[3] = {{-8, -8, 0, 1, 0, 0, 0}, {-8, -8, 0, 1, 0, 0, 0}, {-8, -8, 0, 1, 0, 0, 0}};
        RenderStates states = render_states_;
        states[D3DRS_ZENABLE] = FALSE;
        TextureStage stage = stage0_;
        const ComRef<GlTexture> texture(new GlTexture(context_, 1, 1, 1, D3DFMT_A8R8G8B8));
        const GLuint buffer = pipeline_.upload_vertices(corners, sizeof corners);
        back_buffer_.bind_for_drawing();
        const auto draw = [&](const GlTexture* with, DWORD fvf, GLenum mode, GLsizei vertices) {
            if (pipeline_.prepare(buffer, sizeof(Vertex), 0,
                                  DrawState{states, stage, with, fvf, back_buffer_.has_depth()}, mode))
                glDrawArrays(mode, 0, vertices);
        };
        constexpr DWORD kTextured = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
        draw(nullptr, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, GL_TRIANGLES, 3);
        draw(texture.get(), kTextured, GL_TRIANGLES, 3);
        states[D3DRS_POINTSPRITEENABLE] = TRUE;
        draw(texture.get(), D3DFVF_XYZRHW | D3DFVF_DIFFUSE, GL_POINTS, 1);
        states[D3DRS_POINTSPRITEENABLE] = FALSE;
        stage.alpha_op = D3DTOP_MODULATE;
        draw(texture.get(), kTextured, GL_TRIANGLES, 3);
    }

    bool prepare_draw(GLuint buffer, UINT stride, UINT first_vertex, GLenum mode) {
        back_buffer_.bind_for_drawing();
        return pipeline_.prepare(buffer, stride, first_vertex,
                                 DrawState{render_states_, stage0_, texture_.get(), fvf_, back_buffer_.has_depth()},
                                 mode);
    }

    std::shared_ptr<GlContext> context_;
    PresentHook present_hook_;
    // False for a device made to draw nothing.
    bool draws_;
    // Whether the back buffer holds its frame after Present (a copying swap
    // chain), as the next frame may build on it.
    bool keeps_presented_frames_;
    GlFrameSize frame_size_;
    // The show's pixels, and the size they are drawn at now.
    FrameScale frame_;
    // False while the window cannot be seen: nothing is drawn.
    bool drawing_ = true;
    GlBackBufferSurface back_buffer_surface_;
    GlBackBuffer back_buffer_;
    GlPipeline pipeline_;
    bool in_scene_ = false;
    DWORD fvf_ = 0;
    ComRef<GlTexture> texture_;
    ComRef<GlVertexBuffer> stream_buffer_;
    UINT stream_stride_ = 0;
    ComRef<GlIndexBuffer> index_buffer_;
    UINT base_vertex_ = 0;
    RenderStates render_states_;
    TextureStage stage0_;
};

}  // namespace

IDirect3DDevice8* gl_device_create(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& parameters,
                                   PresentHook present_hook, const GlFrameSize& frame_size, GlFrames frames) {
    context->make_current();
    // What an earlier device set in the context has gone with it.
    context->state().forget_all();
    watch_for_gl_errors();
    auto* device = new GlDevice(std::move(context), parameters, std::move(present_hook), frame_size, frames);
    if (device->usable()) return device;
    device->Release();
    return nullptr;
}
