// The Direct3D object and the one fullscreen device everything draws on.
#pragma once

#include "platform/d3d8.h"

extern IDirect3D8* direct3d;
extern IDirect3DDevice8* device;
// The behaviour flag the device was created with: software, hardware or mixed
// vertex processing.
extern DWORD vertex_processing_mode;

// Creates the device for the window on the first display mode that works.
// Returns null, or the message the program ends with when there is none.
const char* device_create(HWND window);
// Releases the device, then the Direct3D object; safe when either is null.
void device_release();

// Sets the magnification, minification and mip filters of texture stage 0.
void set_stage0_filters(DWORD filter);

