// SPDX-License-Identifier: Zlib
// The Direct3D object and the one device everything draws on: full screen,
// or in a window when the show is asked to run in one.
#pragma once

#include "platform/d3d8.h"

extern IDirect3D8* direct3d;
extern IDirect3DDevice8* device;
// The behaviour flag the device was created with: software, hardware or mixed
// vertex processing.
extern DWORD vertex_processing_mode;

// What device creation ends the program with when no device can be had.
inline constexpr char kNoValidVideoMode[] = "No valid video mode found";

// Creates the device for the window on the first display mode that works.
// Returns null, or the message the program ends with when there is none.
const char* device_create(HWND window);
// Creates a device that presents into the window, on the desktop as it is:
// the back buffer 1024×768 in the desktop's format, whatever the display
// modes. Returns null or the message, as device_create.
const char* device_create_windowed(HWND window);
// Releases the device, then the Direct3D object; safe when either is null.
void device_release();

// Sets the magnification, minification and mip filters of texture stage 0.
void set_stage0_filters(DWORD filter);
