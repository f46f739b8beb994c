// The capture defines Direct3DCreate8 itself, so the show's call lands here;
// d3d8.dll is loaded by hand. The objects it hands out are the system's own:
// only their table of methods is replaced by a copy in which CreateDevice and
// Present lead through here first, and, when nothing is to be drawn, Clear
// and the draws do nothing. (COM's binary layout: an interface pointer
// points at a pointer to its table of methods.) The C form of the interfaces
// names the table's entries.
#define CINTERFACE
#include "core/direct3d_windows.h"

#include <d3d8.h>

namespace {

PresentListener present_listener = nullptr;
bool drawing_skipped = false;
HWND device_window = nullptr;

IDirect3D8Vtbl direct3d_methods;
decltype(IDirect3D8Vtbl::CreateDevice) system_create_device = nullptr;
IDirect3DDevice8Vtbl device_methods;
decltype(IDirect3DDevice8Vtbl::Present) system_present = nullptr;

HRESULT STDMETHODCALLTYPE present(IDirect3DDevice8* device, const RECT* source, const RECT* destination,
                                  HWND window, const RGNDATA* dirty) {
    if (present_listener) present_listener(device);
    return system_present(device, source, destination, window, dirty);
}

HRESULT STDMETHODCALLTYPE no_clear(IDirect3DDevice8*, DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) {
    return D3D_OK;
}
HRESULT STDMETHODCALLTYPE no_draw(IDirect3DDevice8*, D3DPRIMITIVETYPE, UINT, UINT) { return D3D_OK; }
HRESULT STDMETHODCALLTYPE no_indexed_draw(IDirect3DDevice8*, D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) {
    return D3D_OK;
}
HRESULT STDMETHODCALLTYPE no_draw_from_memory(IDirect3DDevice8*, D3DPRIMITIVETYPE, UINT, const void*, UINT) {
    return D3D_OK;
}
HRESULT STDMETHODCALLTYPE no_indexed_draw_from_memory(IDirect3DDevice8*, D3DPRIMITIVETYPE, UINT, UINT, UINT,
                                                      const void*, D3DFORMAT, const void*, UINT) {
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE create_device(IDirect3D8* direct3d, UINT adapter, D3DDEVTYPE type, HWND focus_window,
                                        DWORD behavior, D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) {
    const HRESULT result = system_create_device(direct3d, adapter, type, focus_window, behavior, parameters, device);
    if (result != D3D_OK || !device || !*device) return result;
    if (!system_present) {
        device_methods = *(*device)->lpVtbl;
        system_present = device_methods.Present;
        device_methods.Present = present;
        if (drawing_skipped) {
            device_methods.Clear = no_clear;
            device_methods.DrawPrimitive = no_draw;
            device_methods.DrawIndexedPrimitive = no_indexed_draw;
            device_methods.DrawPrimitiveUP = no_draw_from_memory;
            device_methods.DrawIndexedPrimitiveUP = no_indexed_draw_from_memory;
        }
    }
    (*device)->lpVtbl = &device_methods;
    device_window = parameters && parameters->hDeviceWindow ? parameters->hDeviceWindow : focus_window;
    return result;
}

using Direct3DCreate8Function = IDirect3D8*(WINAPI*)(UINT);

Direct3DCreate8Function system_direct3d_create() {
    HMODULE library = LoadLibraryA("d3d8.dll");
    if (!library) return nullptr;
    // Through the generic function type, which every function pointer may be cast from.
    return reinterpret_cast<Direct3DCreate8Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "Direct3DCreate8")));
}

}  // namespace

extern "C" IDirect3D8* WINAPI Direct3DCreate8(UINT sdk_version) {
    static const Direct3DCreate8Function system_create = system_direct3d_create();
    IDirect3D8* direct3d = system_create ? system_create(sdk_version) : nullptr;
    if (!direct3d) return nullptr;
    if (!system_create_device) {
        direct3d_methods = *direct3d->lpVtbl;
        system_create_device = direct3d_methods.CreateDevice;
        direct3d_methods.CreateDevice = create_device;
    }
    direct3d->lpVtbl = &direct3d_methods;
    return direct3d;
}

void direct3d_set_present_listener(PresentListener listener) { present_listener = listener; }

void direct3d_skip_drawing(bool skip) { drawing_skipped = skip; }

HWND direct3d_device_window() { return device_window; }
