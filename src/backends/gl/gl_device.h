#pragma once

#include "platform/d3d8.h"

struct SDL_Window;

// Creates the OpenGL context on the window and the device drawing into it;
// null when the context cannot be made.
IDirect3DDevice8* gl_device_create(SDL_Window* window, const D3DPRESENT_PARAMETERS& parameters);

// Sets the attributes of the context every window and probe asks for.
void gl_request_core_context();
