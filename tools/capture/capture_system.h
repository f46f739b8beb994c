// What the capture needs of the system it runs on: capture_sdl.cpp on Linux
// (our Win32 and Direct3D 8 on SDL's offscreen driver and OpenGL),
// capture_windows.cpp on Windows (the system's own). Both hand every frame
// to the same hook.
#pragma once

#include <functional>

#include "capture_script.h"
#include "platform/d3d8.h"
#include "platform/player.h"

// Called with the device in each Present, before the frame is shown.
using FrameHook = std::function<void(IDirect3DDevice8& device)>;

// Whether the show's frames are drawn. A capture that keeps only the music
// needs none of them: the show then runs as it would, drawing nothing.
enum class FrameDrawing { Drawn, Skipped };

// Runs the show with the script's counter and events, the player and the
// frame hook in place. Returns the show's exit status.
int run_captured_show(CaptureScript& script, Player& player, const FrameHook& on_frame,
                      FrameDrawing drawing = FrameDrawing::Drawn);
