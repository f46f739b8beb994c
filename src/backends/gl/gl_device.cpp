#include "backends/gl/gl_device.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "backends/gl/gl_d3d8.h"
#include "backends/gl/gl_program.h"
#include "backends/gl/gl_resources.h"
#include "platform/pixel_formats.h"

namespace {

PresentHook present_hook;

// The widest and tallest image surface made; it keeps sizes far from overflow.
constexpr UINT kLargestImageSide = 16384;

constexpr DWORD float_bits(float value) { return std::bit_cast<DWORD>(value); }

#ifndef NDEBUG
// Debug and sanitizer builds stop at the first OpenGL error, inside the call
// that made it, so a test that makes one fails there.
void APIENTRY stop_on_gl_error(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
    if (type != GL_DEBUG_TYPE_ERROR) return;
    std::fprintf(stderr, "veltrane: OpenGL error: %s\n", message);
    std::abort();
}
#endif

void watch_for_gl_errors() {
#ifndef NDEBUG
    if (!epoxy_has_gl_extension("GL_KHR_debug")) return;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(stop_on_gl_error, nullptr);
#endif
}

// What is bound holds a reference, as in Direct3D: taken on bind, given back
// on unbind, so releasing a bound resource leaves it alive until then.
template <typename Resource>
void bind_reference(Resource*& bound, Resource* resource) {
    if (resource) resource->AddRef();
    if (bound) bound->Release();
    bound = resource;
}

// Render states as a freshly created Direct3D 8 device has them.
std::array<DWORD, 256> default_render_states(bool depth_buffer) {
    std::array<DWORD, 256> states{};
    states[D3DRS_ZENABLE] = depth_buffer ? TRUE : FALSE;
    states[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    states[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    states[D3DRS_CULLMODE] = 3;  // counter-clockwise
    states[D3DRS_LIGHTING] = TRUE;
    states[D3DRS_POINTSIZE] = float_bits(1.0f);
    states[D3DRS_POINTSIZE_MIN] = float_bits(0.0f);
    states[D3DRS_POINTSCALE_A] = float_bits(1.0f);
    return states;
}

// What the back buffer holds: 16-bit when asked for, else 32-bit.
D3DFORMAT back_buffer_format(const D3DPRESENT_PARAMETERS& parameters) {
    switch (parameters.BackBufferFormat) {
    case D3DFMT_R5G6B5:
    case D3DFMT_A8R8G8B8: return parameters.BackBufferFormat;
    default: return D3DFMT_X8R8G8B8;
    }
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

// Stage 0 as Direct3D 8 starts it: colour = texture × diffuse, alpha = texture.
struct TextureStage {
    DWORD color_op = D3DTOP_MODULATE;
    DWORD color_arg1 = D3DTA_TEXTURE;
    DWORD color_arg2 = D3DTA_CURRENT;
    DWORD alpha_op = D3DTOP_SELECTARG1;
    DWORD alpha_arg1 = D3DTA_TEXTURE;
    DWORD alpha_arg2 = D3DTA_CURRENT;
    DWORD address_u = D3DTADDRESS_WRAP;
    DWORD address_v = D3DTADDRESS_WRAP;
    DWORD mag_filter = D3DTEXF_POINT;
    DWORD min_filter = D3DTEXF_POINT;
    DWORD mip_filter = D3DTEXF_NONE;
};

class GlDevice final : public IDirect3DDevice8 {
public:
    GlDevice(SDL_Window* window, SDL_GLContext context, const D3DPRESENT_PARAMETERS& parameters)
        : window_(window),
          context_(context),
          back_buffer_(new GlBackBufferSurface(kBackBufferWidth, kBackBufferHeight, back_buffer_format(parameters))),
          render_states_(default_render_states(parameters.EnableAutoDepthStencil)) {
        watch_for_gl_errors();
        back_buffer_complete_ = create_back_buffer(parameters);
        program_ = build_stage_program();
        glGenVertexArrays(1, &vertex_array_);
        glGenBuffers(1, &user_vertices_);
        glGenSamplers(1, &sampler_);
        glEnable(GL_PROGRAM_POINT_SIZE);
    }

    bool usable() const { return back_buffer_complete_ && program_.program != 0; }

    // The window is only hidden by now, so the context can still be made
    // current to give back what the device made before it goes.
    ~GlDevice() override {
        back_buffer_->Release();
        SDL_GL_MakeCurrent(window_, context_);
        bind_reference(texture_, static_cast<GlTexture*>(nullptr));
        bind_reference(stream_buffer_, static_cast<GlVertexBuffer*>(nullptr));
        bind_reference(index_buffer_, static_cast<GlIndexBuffer*>(nullptr));
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertex_array_);
        glDeleteBuffers(1, &user_vertices_);
        glDeleteSamplers(1, &sampler_);
        if (previous_frame_) glDeleteSync(previous_frame_);
        glDeleteProgram(program_.program);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &color_buffer_);
        glDeleteRenderbuffers(1, &depth_buffer_);
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }

    HRESULT BeginScene() override {
        if (in_scene_) return D3DERR_INVALIDCALL;
        in_scene_ = true;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, kBackBufferWidth, kBackBufferHeight);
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
        if ((flags & D3DCLEAR_ZBUFFER) && depth_buffer_) mask |= GL_DEPTH_BUFFER_BIT;
        if (!mask) return D3DERR_INVALIDCALL;

        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     (color >> 24) / 255.0f);
        glClearDepth(z);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        if (count == 0 || !rects) {
            glClear(mask);
            return D3D_OK;
        }
        // Direct3D rectangles run top-down; the framebuffer's rows run bottom-up.
        glEnable(GL_SCISSOR_TEST);
        for (DWORD i = 0; i < count; ++i) {
            const D3DRECT& r = rects[i];
            glScissor(r.x1, kBackBufferHeight - r.y2, r.x2 - r.x1, r.y2 - r.y1);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
        return D3D_OK;
    }

    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        if (present_hook) {
            present_hook(*this);
            wait_for_previous_frame();
            return D3D_OK;
        }
        show_back_buffer();
        SDL_GL_SwapWindow(window_);
        return D3D_OK;
    }

    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override {
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
        back_buffer_->AddRef();
        *surface = back_buffer_;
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
        switch (type) {
        case D3DTSS_COLOROP: stage0_.color_op = value; break;
        case D3DTSS_COLORARG1: stage0_.color_arg1 = value; break;
        case D3DTSS_COLORARG2: stage0_.color_arg2 = value; break;
        case D3DTSS_ALPHAOP: stage0_.alpha_op = value; break;
        case D3DTSS_ALPHAARG1: stage0_.alpha_arg1 = value; break;
        case D3DTSS_ALPHAARG2: stage0_.alpha_arg2 = value; break;
        case D3DTSS_ADDRESSU: stage0_.address_u = value; break;
        case D3DTSS_ADDRESSV: stage0_.address_v = value; break;
        case D3DTSS_MAGFILTER: stage0_.mag_filter = value; break;
        case D3DTSS_MINFILTER: stage0_.min_filter = value; break;
        case D3DTSS_MIPFILTER: stage0_.mip_filter = value; break;
        default: return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override {
        if (stage != 0) return D3DERR_INVALIDCALL;
        bind_reference(texture_, static_cast<GlTexture*>(texture));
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
        if (width == 0 || height == 0 || width > 4096 || height > 4096 || !GlTexture::supports(format))
            return D3DERR_INVALIDCALL;
        *texture = new GlTexture(width, height, levels, format);
        return D3D_OK;
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8** buffer) override {
        if (!buffer) return D3DERR_INVALIDCALL;
        *buffer = length ? new GlVertexBuffer(length) : nullptr;
        return length ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT CreateIndexBuffer(UINT length, DWORD, D3DFORMAT format, D3DPOOL, IDirect3DIndexBuffer8** buffer) override {
        if (!buffer) return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        if (length == 0 || format != D3DFMT_INDEX16) return D3DERR_INVALIDCALL;
        *buffer = new GlIndexBuffer(length);
        return D3D_OK;
    }

    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override {
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (width == 0 || height == 0 || width > kLargestImageSide || height > kLargestImageSide ||
            bytes_per_pixel(format) == 0)
            return D3DERR_INVALIDCALL;
        *surface = new GlMemorySurface(width, height, format, D3DPOOL_SYSTEMMEM);
        return D3D_OK;
    }

    // Copies from the back buffer into an image surface, the one pair there
    // is a use for. As in Direct3D, no format is converted; a null array of
    // rectangles copies the whole back buffer to the top-left corner, and a
    // null array of points puts each rectangle where it was in the source.
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT rect_count,
                      IDirect3DSurface8* destination, const POINT* destination_points) override {
        auto* image = dynamic_cast<GlMemorySurface*>(destination);
        if (source != back_buffer_ || !image || image->pool() != D3DPOOL_SYSTEMMEM || image->locked() ||
            image->format() != back_buffer_->format())
            return D3DERR_INVALIDCALL;
        const RECT whole{0, 0, kBackBufferWidth, kBackBufferHeight};
        if (!source_rects) {
            source_rects = &whole;
            rect_count = 1;
            destination_points = nullptr;
        }
        const auto point_of = [&](UINT i) {
            return destination_points ? destination_points[i] : POINT{source_rects[i].left, source_rects[i].top};
        };
        for (UINT i = 0; i < rect_count; ++i)
            if (!rect_fits(source_rects[i], point_of(i), kBackBufferWidth, kBackBufferHeight,
                           static_cast<LONG>(image->width()), static_cast<LONG>(image->height())))
                return D3DERR_INVALIDCALL;
        for (UINT i = 0; i < rect_count; ++i) read_back_rect(source_rects[i], point_of(i), *image);
        return D3D_OK;
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override {
        if (stream != 0) return D3DERR_INVALIDCALL;
        bind_reference(stream_buffer_, static_cast<GlVertexBuffer*>(buffer));
        stream_stride_ = stride;
        return D3D_OK;
    }

    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) override {
        bind_reference(index_buffer_, static_cast<GlIndexBuffer*>(buffer));
        base_vertex_ = base_vertex_index;
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override {
        if (!stream_buffer_ || !prepare_draw(stream_buffer_->name(), stream_stride_)) return D3DERR_INVALIDCALL;
        glDrawArrays(mode_of(type), static_cast<GLint>(start_vertex), vertex_count(type, primitive_count));
        return D3D_OK;
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT start_index, UINT primitive_count) override {
        if (!stream_buffer_ || !index_buffer_ || !prepare_draw(stream_buffer_->name(), stream_stride_))
            return D3DERR_INVALIDCALL;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_->name());
        glDrawElementsBaseVertex(mode_of(type), vertex_count(type, primitive_count), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(std::uintptr_t{start_index} * 2),
                                 static_cast<GLint>(base_vertex_));
        return D3D_OK;
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) override {
        if (!vertices) return D3DERR_INVALIDCALL;
        const GLsizei count = vertex_count(type, primitive_count);
        glBindBuffer(GL_ARRAY_BUFFER, user_vertices_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices, GL_STREAM_DRAW);
        if (!prepare_draw(user_vertices_, stride)) return D3DERR_INVALIDCALL;
        glDrawArrays(mode_of(type), 0, count);
        // Direct3D forgets the stream source after a draw from memory.
        bind_reference(stream_buffer_, static_cast<GlVertexBuffer*>(nullptr));
        stream_stride_ = 0;
        return D3D_OK;
    }

private:
    static GLenum mode_of(D3DPRIMITIVETYPE type) {
        switch (type) {
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        default: return GL_POINTS;
        }
    }

    static GLsizei vertex_count(D3DPRIMITIVETYPE type, UINT primitive_count) {
        switch (type) {
        case D3DPT_TRIANGLELIST: return static_cast<GLsizei>(primitive_count * 3);
        case D3DPT_TRIANGLESTRIP: return primitive_count ? static_cast<GLsizei>(primitive_count + 2) : 0;
        default: return static_cast<GLsizei>(primitive_count);
        }
    }

    static GLenum blend_factor(DWORD blend) {
        switch (blend) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        default: return GL_ONE;
        }
    }

    static GLint address_mode(DWORD address) { return address == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

    static GLint min_filter(DWORD filter, DWORD mip_filter) {
        const bool linear = filter == D3DTEXF_LINEAR;
        switch (mip_filter) {
        case D3DTEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        case D3DTEXF_LINEAR: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        default: return linear ? GL_LINEAR : GL_NEAREST;
        }
    }

    float float_state(D3DRENDERSTATETYPE state) const { return std::bit_cast<float>(render_states_[state]); }

    // Binds the vertices as the current vertex format lays them out and puts
    // the render states and stage 0 into effect for one draw.
    bool prepare_draw(GLuint buffer, UINT stride) {
        if (stride == 0) return false;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glUseProgram(program_.program);
        glBindVertexArray(vertex_array_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const auto gl_stride = static_cast<GLsizei>(stride);
        std::uintptr_t offset = 0;
        glVertexAttribPointer(kPositionAttribute, 4, GL_FLOAT, GL_FALSE, gl_stride, nullptr);
        glEnableVertexAttribArray(kPositionAttribute);
        offset += 4 * sizeof(float);
        if (fvf_ & D3DFVF_DIFFUSE) {
            // 0xAARRGGBB lies in memory as blue, green, red, alpha.
            glVertexAttribPointer(kDiffuseAttribute, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, gl_stride,
                                  reinterpret_cast<const void*>(offset));
            glEnableVertexAttribArray(kDiffuseAttribute);
            offset += sizeof(D3DCOLOR);
        } else {
            glDisableVertexAttribArray(kDiffuseAttribute);
            glVertexAttrib4f(kDiffuseAttribute, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        if (fvf_ & D3DFVF_TEX1) {
            glVertexAttribPointer(kTexcoordAttribute, 2, GL_FLOAT, GL_FALSE, gl_stride,
                                  reinterpret_cast<const void*>(offset));
            glEnableVertexAttribArray(kTexcoordAttribute);
        } else {
            glDisableVertexAttribArray(kTexcoordAttribute);
            glVertexAttrib2f(kTexcoordAttribute, 0.0f, 0.0f);
        }
        apply_render_states();
        apply_stage0();
        return true;
    }

    void apply_render_states() {
        if (render_states_[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            glBlendFunc(blend_factor(render_states_[D3DRS_SRCBLEND]), blend_factor(render_states_[D3DRS_DESTBLEND]));
        } else {
            glDisable(GL_BLEND);
        }
        if (render_states_[D3DRS_ZENABLE] && depth_buffer_) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        // Direct3D culls by the winding seen on screen. The framebuffer holds
        // the picture upright (its y runs up, and so do the vertices' after
        // the flip in the shader), so a winding seen on screen is OpenGL's:
        // counter-clockwise faces are OpenGL's front faces.
        switch (render_states_[D3DRS_CULLMODE]) {
        case D3DCULL_NONE: glDisable(GL_CULL_FACE); break;
        case 2:  // clockwise
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        default:  // counter-clockwise
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        }
        glFrontFace(GL_CCW);
        glUniform1f(program_.point_size, std::max(float_state(D3DRS_POINTSIZE), float_state(D3DRS_POINTSIZE_MIN)));
        glUniform1i(program_.point_sprite, render_states_[D3DRS_POINTSPRITEENABLE] ? 1 : 0);
    }

    void apply_stage0() {
        const bool textured = texture_ != nullptr;
        glUniform1i(program_.has_texture, textured ? 1 : 0);
        glUniform1i(program_.color_op, static_cast<GLint>(stage0_.color_op));
        glUniform1i(program_.alpha_op, static_cast<GLint>(stage0_.alpha_op));
        if (!textured) return;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_->name());
        glBindSampler(0, sampler_);
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER,
                            stage0_.mag_filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, min_filter(stage0_.min_filter, stage0_.mip_filter));
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, address_mode(stage0_.address_u));
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, address_mode(stage0_.address_v));
    }

    // False when OpenGL will not draw into the framebuffer made.
    bool create_back_buffer(const D3DPRESENT_PARAMETERS& parameters) {
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glGenRenderbuffers(1, &color_buffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_buffer_);
        GLenum color_format = parameters.BackBufferFormat == D3DFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8;
        glRenderbufferStorage(GL_RENDERBUFFER, color_format, kBackBufferWidth, kBackBufferHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_buffer_);
        if (parameters.EnableAutoDepthStencil) {
            glGenRenderbuffers(1, &depth_buffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
            GLenum depth_format =
                parameters.AutoDepthStencilFormat == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
            glRenderbufferStorage(GL_RENDERBUFFER, depth_format, kBackBufferWidth, kBackBufferHeight);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
        }
        glViewport(0, 0, kBackBufferWidth, kBackBufferHeight);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status == GL_FRAMEBUFFER_COMPLETE) return true;
        std::fprintf(stderr, "veltrane: the back buffer cannot be drawn into (framebuffer status 0x%04X).\n", status);
        return false;
    }

    // Reads a rectangle of the back buffer into the image at the point, with
    // the rows top-down as Direct3D lays them out.
    void read_back_rect(const RECT& rect, POINT to, GlMemorySurface& image) {
        const PixelTransfer transfer = transfer_of(image.format());
        const auto pixel_bytes = static_cast<std::ptrdiff_t>(bytes_per_pixel(image.format()));
        const GLsizei width = rect.right - rect.left, height = rect.bottom - rect.top;
        BYTE* first_row = image.bits() + static_cast<std::ptrdiff_t>(to.y) * image.pitch() + to.x * pixel_bytes;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, image.pitch() / static_cast<GLint>(pixel_bytes));
        // The framebuffer's rows run bottom-up: they arrive upside down and
        // are turned over where they landed.
        glReadPixels(rect.left, kBackBufferHeight - rect.bottom, width, height, transfer.format, transfer.type,
                     first_row);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // Whole rows through memcpy: byte by byte, the turn would cost
        // more than the read.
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

    // With nothing shown and nothing read back, no call ever waits for the
    // driver, and a software renderer queues frame after frame in memory.
    // Waiting for the frame before this one bounds the queue to one frame
    // while the driver still works on this frame as the next one is built.
    void wait_for_previous_frame() {
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        if (previous_frame_) {
            glClientWaitSync(previous_frame_, 0, GL_TIMEOUT_IGNORED);
            glDeleteSync(previous_frame_);
        }
        previous_frame_ = fence;
    }

    // Scales the back buffer into the window with its aspect kept, bars black.
    void show_back_buffer() {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window_, &width, &height);
        int shown_width = width, shown_height = height;
        if (static_cast<long>(width) * kBackBufferHeight > static_cast<long>(height) * kBackBufferWidth)
            shown_width = height * kBackBufferWidth / kBackBufferHeight;
        else
            shown_height = width * kBackBufferHeight / kBackBufferWidth;
        int left = (width - shown_width) / 2, bottom = (height - shown_height) / 2;

        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glBlitFramebuffer(0, 0, kBackBufferWidth, kBackBufferHeight, left, bottom, left + shown_width,
                          bottom + shown_height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, kBackBufferWidth, kBackBufferHeight);
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    GlBackBufferSurface* back_buffer_;
    GLuint framebuffer_ = 0;
    GLuint color_buffer_ = 0;
    GLuint depth_buffer_ = 0;
    bool back_buffer_complete_ = false;
    StageProgram program_;
    GLuint vertex_array_ = 0;
    GLuint user_vertices_ = 0;
    GLuint sampler_ = 0;
    GLsync previous_frame_ = nullptr;
    bool in_scene_ = false;
    DWORD fvf_ = 0;
    GlTexture* texture_ = nullptr;
    GlVertexBuffer* stream_buffer_ = nullptr;
    UINT stream_stride_ = 0;
    GlIndexBuffer* index_buffer_ = nullptr;
    UINT base_vertex_ = 0;
    std::array<DWORD, 256> render_states_;
    TextureStage stage0_;
};

// A window manager gives a fullscreen window the whole display; without one
// the request changes nothing but what SDL believes the window's size to be.
// Placing the window over the display first makes both cases cover it.
void cover_display(SDL_Window* window) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds) == 0) {
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace

void gl_request_core_context() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The back buffer is a framebuffer object of its own; the window needs no depth.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
#ifndef NDEBUG
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
#endif
}

IDirect3DDevice8* gl_device_create(SDL_Window* window, const D3DPRESENT_PARAMETERS& parameters) {
    if (!parameters.Windowed) cover_display(window);
    gl_request_core_context();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "veltrane: the OpenGL context could not be made (%s).\n", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    auto* device = new GlDevice(window, context, parameters);
    if (device->usable()) return device;
    device->Release();
    return nullptr;
}

void gl_set_present_hook(PresentHook hook) { present_hook = std::move(hook); }
