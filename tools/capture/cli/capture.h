// SPDX-License-Identifier: Zlib
// veltrane-capture: the show rendered offline at a fixed frame rate, with no
// sound device (and on Linux no display server); the music is mixed frame by
// frame. The system it runs on comes in through capture_system.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backends/stop_signals.h"
#include "backends/xmp/xmp_player.h"
#include "cli/capture_options.h"
#include "cli/progress.h"
#include "core/audio_sink.h"
#include "core/capture_script.h"
#include "core/capture_system.h"
#include "encoders/capture_outputs.h"

// One capture, from its command line to its finished files: what it does
// before the show runs and after the show has ended, on every system. In
// between, the system runs the show on the script, the player and the frame
// hook: at once (capture_main), or turn by turn in a browser's page.
class Capture {
public:
    // Reads the arguments and opens the outputs. False when the show is not
    // to run, with the status to end with: 0 after --help or --version,
    // non-zero (the reason on stderr) for options that cannot work or files
    // that cannot be made.
    bool begin(const std::vector<std::string>& arguments, int& status);

    CaptureScript& script() { return *script_; }
    // The size the show's frames are drawn at.
    CaptureSize frame_size() const;
    Player& player() { return player_; }
    const FrameHook& frame_hook() const { return take_frame_; }
    // Frames are drawn when pixels are written, or timed (--no-output).
    FrameDrawing drawing() const;

    // Finishes every file after the show ended with the status given, says
    // how the capture went, and returns the status to end with.
    int end(int show_status);

private:
    CaptureOptions options_;
    // The music is mixed into the capture, never played on a sound card.
    OfflineAudioSink audio_;
    XmpPlayer player_{audio_};
    CaptureOutputs outputs_{audio_, [] { return stop_signal_received() != 0; }};
    std::optional<Progress> progress_;
    std::optional<CaptureScript> script_;
    std::string failure_;
    FrameHook take_frame_;
    long video_frames_ = 0;       // the frames the video is to hold
    bool output_closed_ = false;  // standard output was closed when the capture started
};

// The capture with the show run at once, to its end.
int capture_main(int argc, char** argv);
