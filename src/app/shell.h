// SPDX-License-Identifier: Zlib
// The life of the process: start-up, the main loop, the frame routine, the
// window procedure and the one shutdown routine every exit passes through.
#pragma once

#include <cstdint>

#include "platform/frame_scale.h"
#include "platform/win32.h"

// From Escape to the end of the show: five seconds at full volume, 2.5
// fading, 2.5 silent.
constexpr float kFadeSeconds = 10.0f;

// How the show is to be watched. The entry point sets it before the show
// starts, and start-up reads it.
struct ShowSettings {
    // In a window on the desktop as it is, instead of a display mode of its
    // own; Alt+Enter and F11 switch between the window and a borderless window
    // covering its screen.
    bool window = false;
    // Without music: the player is not started, so nothing can ask for a
    // sound device either.
    bool mute = false;
    // Whether the frame is drawn at the size it is shown at, sharp, or at
    // its own 1024×768 and scaled (the entry point's Direct3D takes it).
    SharpDrawing sharp = SharpDrawing::on_hardware;
    // Whether a refusal for want of a 1024×768 display mode also says that
    // the show runs in a window on any display: the show's command line has
    // --window, a capture's has not.
    bool window_hint = false;
};
extern ShowSettings show_settings;
// Back to the show as it always was: full screen, with its music.
void reset_show_settings();

// Runs the show; it ends inside the shutdown routine (ExitProcess).
[[noreturn]] void program_entry();

// The same show for a host that runs its own loop and calls the show from it
// (a browser): shell_start, then shell_turn until it returns false, then
// shutdown_program(nullptr). program_entry makes exactly these calls.
//
// Start-up, up to the main loop; a fatal error ends the process here.
void shell_start();
// Main-loop passes up to and including the next frame; false once the loop
// has ended (the frame of that pass, if any, is still drawn).
bool shell_turn();

// Releases everything, shows the message if there is one, and ends the
// process: status 0 for a normal end, 1 after a fatal message.
[[noreturn]] void shutdown_program(const char* message);

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param);

// The music volume, 0–64, for the seconds left on the fade timer.
int fade_volume(float timer);

// One frame's step of the fade timer after Escape, by the frame's delta:
// true once the timer has passed below zero, which ends the show after this
// frame.
bool fade_step(float& timer, float delta);

// How many frames the closing sequence lasts on a performance counter that
// moves by the same counts before every frame (as a capture's does), at
// `frequency` counts a second, when Escape comes before frame escape_frame:
// from that frame to the one whose fade step ends the show, both counted.
// The show's own clock and fade steps, run on a count of their own.
long closing_sequence_frames(std::int64_t counts_per_frame, std::int64_t frequency, long escape_frame);
