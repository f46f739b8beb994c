// SPDX-License-Identifier: Zlib
// What the capture needs of the system it runs on: capture_sdl.cpp on Linux
// (our Win32 and Direct3D 8 on SDL's offscreen driver and OpenGL),
// capture_windows.cpp on Windows (the system's own). Both hand every frame
// to the same hook.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/capture_script.h"
#include "core/capture_size.h"
#include "platform/d3d8.h"
#include "platform/player.h"

// Called with the device in each Present, before the frame is shown.
using FrameHook = std::function<void(IDirect3DDevice8& device)>;

// Whether the show's frames are drawn. A capture that keeps only the music
// needs none of them: the show then runs as it would, drawing nothing.
enum class FrameDrawing { Drawn, Skipped };

// Runs the show with the script's counter and events, the player and the
// frame hook in place, its frames drawn at the size given (or not at all).
// Returns the show's exit status.
int run_captured_show(CaptureScript& script, Player& player, const FrameHook& on_frame, const CaptureSize& frame,
                      FrameDrawing drawing = FrameDrawing::Drawn);

// The arguments after the program's name, in UTF-8: argv as it is on Linux;
// on Windows the command line's own UTF-16, whatever the code page. False,
// with the reason, for an argument that is not text.
bool program_arguments(int argc, char** argv, std::vector<std::string>& arguments, std::string& error);

#ifdef _WIN32
// Windows ends a session (logoff, shutdown) by asking each window, and may
// end the process as soon as the window has answered: there the capture is
// given this, which finishes its files and ends the process, to call first.
void on_session_end(std::function<void()> finish_and_exit);
#endif
