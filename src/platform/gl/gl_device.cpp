/*
 * Presents an OpenGL context as a Direct3D 8 device that renders into a framebuffer object of
 * fixed size instead of the window. Creation makes the context current before the device is
 * constructed, and the device's GL calls rely on it staying current on the calling thread. Clears
 * land in that framebuffer; Present then scales it into the window and swaps, or calls the
 * installed hook instead. Render and stage states are kept as plain values. A file-level pointer
 * to the newest device lets the read-back function reach it without being handed one.
 */
#include "platform/gl/gl_device.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <bit>
#include <cstdio>
#include <utility>

#include "platform/gl/gl_d3d8.h"

namespace {

class GlDevice;

// Not a reference: the constructor sets it and the destructor clears it, so it does not keep the
// device alive.
GlDevice* current_device = nullptr;
PresentHook present_hook;

// Copies the bits instead of converting the number: 1.0f becomes 0x3F800000, where a cast would
// give 1.
constexpr DWORD float_bits(float value) { return std::bit_cast<DWORD>(value); }

// Render states as a freshly created Direct3D 8 device has them.
std::array<DWORD, 256> default_render_states(bool depth_buffer) {
    // The braces zero every entry, so states not set below, such as alpha blending, fog and point
    // sprites, start off.
    std::array<DWORD, 256> states{};
    // Depth testing starts on only if the device was asked for a depth buffer.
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

// Stage 0 as Direct3D 8 starts it: colour = texture × diffuse, alpha = texture.
struct TextureStage {
    DWORD color_op = D3DTOP_MODULATE;
    DWORD color_arg1 = D3DTA_TEXTURE;
    // In stage 0 no earlier stage has produced a result, so "current" stands for the diffuse
    // colour.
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

// Owns the GL context but only borrows the window. Like every D3DUnknown it starts with one
// reference, and the last Release destroys the context with it.
class GlDevice final : public IDirect3DDevice8 {
public:
    GlDevice(SDL_Window* window, SDL_GLContext context, const D3DPRESENT_PARAMETERS& parameters)
        : window_(window), context_(context), render_states_(default_render_states(parameters.EnableAutoDepthStencil)) {
        // Issues GL calls at once, so the context passed in must already be current.
        create_back_buffer(parameters);
        current_device = this;
    }

    // Deleting the context frees the framebuffer and its buffers with it; the
    // window may already be gone, as the shutdown routine destroys it first.
    ~GlDevice() override {
        // A later device may have taken the pointer over; only the device it still names may clear
        // it.
        if (current_device == this) current_device = nullptr;
        SDL_GL_DeleteContext(context_);
    }

    HRESULT BeginScene() override {
        // Scenes do not nest: a second BeginScene before EndScene fails and changes nothing.
        if (in_scene_) return D3DERR_INVALIDCALL;
        in_scene_ = true;
        // Bound again for each scene, so drawing goes to the back buffer whatever was bound in
        // between.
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
        // The depth flag is dropped when there is no depth buffer. Asking for depth alone on such
        // a device leaves the mask empty and fails below.
        if ((flags & D3DCLEAR_ZBUFFER) && depth_buffer_) mask |= GL_DEPTH_BUFFER_BIT;
        if (!mask) return D3DERR_INVALIDCALL;

        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        // The colour is packed as 0xAARRGGBB: 0x00FF8000 becomes red 1.0, green 0.502, blue 0 and
        // alpha 0.
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     (color >> 24) / 255.0f);
        glClearDepth(z);
        // glClear obeys the colour and depth write masks, so both are opened first; a closed mask
        // would leave old contents behind.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        // The scissor test is off between calls, so this clear covers the whole framebuffer.
        if (count == 0 || !rects) {
            glClear(mask);
            return D3D_OK;
        }
        // Direct3D rectangles run top-down; the framebuffer's rows run bottom-up.
        glEnable(GL_SCISSOR_TEST);
        for (DWORD i = 0; i < count; ++i) {
            const D3DRECT& r = rects[i];
            // glScissor takes the lower left corner. With 768 rows, a rectangle from y1 = 0 to y2
            // = 100 starts at 668 and is 100 high, which is the top of the picture.
            glScissor(r.x1, kBackBufferHeight - r.y2, r.x2 - r.x1, r.y2 - r.y1);
            glClear(mask);
        }
        // Left on, the last rectangle would also confine later full clears and the copy to the
        // window.
        glDisable(GL_SCISSOR_TEST);
        return D3D_OK;
    }

    // The rectangles, window and dirty region are ignored: the whole back buffer goes to the
    // window given at creation.
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        if (present_hook) {
            // Runs in place of the swap and before anything else touches the framebuffer, so the
            // hook reads the finished frame.
            present_hook();
            return D3D_OK;
        }
        show_back_buffer();
        SDL_GL_SwapWindow(window_);
        return D3D_OK;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        // Guards the array index: 255 is the last state accepted.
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
        // Only stage 0 is stored; other stages are refused rather than silently dropped.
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

    // Drawing and resources arrive with the effects that use them.
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetVertexShader(DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8** texture) override {
        // Nulled although the call fails, so the caller never finds a stale pointer there.
        if (texture) *texture = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8** buffer) override {
        if (buffer) *buffer = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8** buffer) override {
        if (buffer) *buffer = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT SetIndices(IDirect3DIndexBuffer8*, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3DERR_INVALIDCALL; }

    void read_back_buffer(std::vector<std::uint8_t>& rgb) const {
        constexpr int row_bytes = kBackBufferWidth * 3;
        // 1024 × 3 = 3,072 bytes a row, times 768 rows, makes 2,359,296 bytes. A vector already
        // that long is reused without allocating.
        rgb.resize(static_cast<std::size_t>(row_bytes) * kBackBufferHeight);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        // Rows are written without padding, so they lie exactly row_bytes apart as the flip below
        // expects.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kBackBufferWidth, kBackBufferHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        // GL hands the rows bottom-up.
        for (int top = 0, bottom = kBackBufferHeight - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(rgb.begin() + top * row_bytes, rgb.begin() + (top + 1) * row_bytes,
                             rgb.begin() + bottom * row_bytes);
    }

private:
    void create_back_buffer(const D3DPRESENT_PARAMETERS& parameters) {
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glGenRenderbuffers(1, &color_buffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_buffer_);
        // Only R5G6B5 gets 16-bit colour; every other requested format is stored as 8 bits a
        // channel with alpha.
        GLenum color_format = parameters.BackBufferFormat == D3DFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8;
        glRenderbufferStorage(GL_RENDERBUFFER, color_format, kBackBufferWidth, kBackBufferHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_buffer_);
        if (parameters.EnableAutoDepthStencil) {
            // Its non-zero name is what later tells Clear that there is depth to clear.
            glGenRenderbuffers(1, &depth_buffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
            // D16 gets 16 bits; any other depth format gets 24.
            GLenum depth_format =
                parameters.AutoDepthStencilFormat == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
            glRenderbufferStorage(GL_RENDERBUFFER, depth_format, kBackBufferWidth, kBackBufferHeight);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
        }
        // A new context's viewport has the window's size, which can differ from the back buffer's.
        glViewport(0, 0, kBackBufferWidth, kBackBufferHeight);
    }

    // Scales the back buffer into the window with its aspect kept, bars black.
    void show_back_buffer() {
        int width = 0, height = 0;
        // The size in pixels, which on high-density displays can exceed the window's size in
        // screen units.
        SDL_GL_GetDrawableSize(window_, &width, &height);
        int shown_width = width, shown_height = height;
        if (static_cast<long>(width) * kBackBufferHeight > static_cast<long>(height) * kBackBufferWidth)
            shown_width = height * kBackBufferWidth / kBackBufferHeight;
        else
            shown_height = width * kBackBufferHeight / kBackBufferWidth;
        // A 1920×1080 window is wider than 4:3, so the picture is 1080 × 1024 / 768 = 1440 wide,
        // with left = 240 and bottom = 0.
        int left = (width - shown_width) / 2, bottom = (height - shown_height) / 2;

        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // Cleared for every frame, since a swap does not promise to keep what the window's buffer
        // held; the bars would otherwise show leftovers.
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        // Both framebuffers count rows from the bottom, so the copy needs no flip.
        glBlitFramebuffer(0, 0, kBackBufferWidth, kBackBufferHeight, left, bottom, left + shown_width,
                          bottom + shown_height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        // Puts the back buffer and its viewport back, so whatever is drawn next does not land in
        // the window.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, kBackBufferWidth, kBackBufferHeight);
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    GLuint framebuffer_ = 0;
    GLuint color_buffer_ = 0;
    // Stays 0 when no depth buffer was requested.
    GLuint depth_buffer_ = 0;
    bool in_scene_ = false;
    std::array<DWORD, 256> render_states_;
    TextureStage stage0_;
};

}  // namespace

// SDL reads these attributes when a window or context is created, so they have no effect on one
// that already exists.
void gl_request_core_context() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The back buffer is a framebuffer object of its own; the window needs no depth.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
}

IDirect3DDevice8* gl_device_create(SDL_Window* window, const D3DPRESENT_PARAMETERS& parameters) {
    // Desktop fullscreen keeps the screen's current mode; the back buffer is scaled to it instead.
    if (!parameters.Windowed) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    gl_request_core_context();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "veltrane: the OpenGL context could not be made (%s).\n", SDL_GetError());
        return nullptr;
    }
    // Has to come before the constructor, which creates GL objects.
    SDL_GL_MakeCurrent(window, context);
    // Interval 0 makes swaps return without waiting for the display's refresh, so Present does not
    // pace the show.
    SDL_GL_SetSwapInterval(0);
    // The caller receives the first reference and ends the device with Release.
    return new GlDevice(window, context, parameters);
}

// An empty hook brings back showing frames in the window.
void gl_set_present_hook(PresentHook hook) { present_hook = std::move(hook); }

void gl_read_back_buffer(std::vector<std::uint8_t>& rgb) {
    // Without a device the vector is left as it was, so its size alone does not prove a fresh
    // frame.
    if (current_device) current_device->read_back_buffer(rgb);
}
