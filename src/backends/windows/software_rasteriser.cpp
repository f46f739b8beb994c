// SPDX-License-Identifier: Zlib
#include "backends/windows/software_rasteriser.h"

#include <string>

#include "platform/frame_scale.h"

namespace {

// Decides whether drawing happens on the CPU by matching renderer names against
// is_software_renderer. The adapter's Direct3D description is tried first; only when it does not
// match, and ntdll exports Wine's version function, is OpenGL asked. That question needs a current
// context, so a small window, pixel format and context are made and taken down again within the
// one call. A failure on the way yields an empty name.
bool runs_on_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

template <typename Function>
Function function_of(HMODULE library, const char* name) {
    // Through the generic function type, which every function pointer may be cast from.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// OpenGL's renderer, from a context made on a window of its own for the
// question; empty when there is none.
std::string opengl_renderer() {
    constexpr unsigned kRenderer = 0x1F01;  // GL_RENDERER
    // The functions are looked up at run time, and the library stays loaded until the last call
    // through them is done.
    const HMODULE opengl = LoadLibraryA("opengl32.dll");
    if (!opengl) return "";
    const auto create_context = function_of<HGLRC(WINAPI*)(HDC)>(opengl, "wglCreateContext");
    const auto make_current = function_of<BOOL(WINAPI*)(HDC, HGLRC)>(opengl, "wglMakeCurrent");
    const auto delete_context = function_of<BOOL(WINAPI*)(HGLRC)>(opengl, "wglDeleteContext");
    const auto get_string = function_of<const unsigned char*(WINAPI*)(unsigned)>(opengl, "glGetString");
    std::string renderer;
    const HWND window =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HDC dc = window ? GetDC(window) : nullptr;
    if (create_context && make_current && delete_context && get_string && dc) {
        PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 32;
        const int chosen = ChoosePixelFormat(dc, &format);
        // The pixel format must be set on the window's device context before a context can be
        // created from it.
        HGLRC context = chosen && SetPixelFormat(dc, chosen, &format) ? create_context(dc) : nullptr;
        if (context && make_current(dc, context)) {
            // Copied into a string of our own, as the text belongs to OpenGL and the context is
            // about to go.
            if (const unsigned char* name = get_string(kRenderer)) renderer = reinterpret_cast<const char*>(name);
            make_current(nullptr, nullptr);
        }
        if (context) delete_context(context);
    }
    // Released before its window is destroyed.
    if (dc) ReleaseDC(window, dc);
    if (window) DestroyWindow(window);
    FreeLibrary(opengl);
    return renderer;
}

}  // namespace

bool draws_in_software(IDirect3D8& direct3d, UINT adapter) {
    D3DADAPTER_IDENTIFIER8 identifier{};
    if (direct3d.GetAdapterIdentifier(adapter, 0, &identifier) == D3D_OK &&
        is_software_renderer(identifier.Description))
        return true;
    // The && keeps the window and context from being made outside Wine.
    return runs_on_wine() && is_software_renderer(opengl_renderer());
}
