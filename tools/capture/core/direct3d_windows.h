// The system's Direct3D 8, with each device's Present passing through the
// capture first. Windows only.
#pragma once

#include <windows.h>

// Called with the device (an IDirect3DDevice8*) in each Present, before the
// system's own; null for none.
using PresentListener = void (*)(void* device);
void direct3d_set_present_listener(PresentListener listener);

// Whether the devices created from now on leave out every clear and draw.
void direct3d_skip_drawing(bool skip);

// The window the last device was created for: the show's.
HWND direct3d_device_window();
