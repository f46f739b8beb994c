// SPDX-License-Identifier: Zlib
// Whether the system's Direct3D draws on the CPU, where every pixel of a
// larger frame costs: the adapter's description says so of Windows' own
// (WARP: "Microsoft Basic Render Driver"). Wine's Direct3D names a card of
// its choosing whatever draws, and draws through OpenGL, whose renderer says
// what draws (Mesa's llvmpipe under Xvfb and on machines without a GPU
// driver).
#pragma once

#include <windows.h>

#include <d3d8.h>

bool draws_in_software(IDirect3D8& direct3d, UINT adapter);
