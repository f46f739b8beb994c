// SPDX-License-Identifier: Zlib
// The capture's command line, and what follows from it before anything runs:
// which frames the show draws, which it writes, and where the run ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/capture_size.h"

struct CaptureOptions {
    int fps = 60;
    CaptureSize size;                   // of the frames written
    std::optional<double> seconds;      // stop after the frames of this much show time
    std::optional<double> escape_at;    // press Escape before the first frame at or after this time
    std::string png_directory;          // empty: no frames written
    std::string wav_path;               // empty: no music written
    std::string video_path;             // empty: no video made
    long first_frame = 0;               // inclusive range of the frames every output holds
    long last_frame = -1;               // -1: to the end
    bool no_output = false;             // render without writing, for timing
    bool overwrite = false;             // an existing WAV or video may be replaced
    std::optional<int> crf;             // the H.264 encoder's quality, 0 (lossless) to 51
    std::optional<std::string> preset;  // the H.264 encoder's speed, one of kH264Presets
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// The text --help prints.
extern const char kCaptureUsage[];

// Fills options from the arguments after the program name; false with the
// reason in error for anything it does not understand.
bool parse_capture_options(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error);

// False, with the reason, for options that cannot work together: nothing to
// write, a frame range that writes no frame, encoder settings without an
// H.264 video, a video of odd sides. Checked before anything is opened.
bool check_capture_options(const CaptureOptions& options, std::string& error);

// The frame before which the show is stopped (seconds) or Escape is pressed:
// the first frame k with k / fps at or after the given time.
long first_frame_at(double seconds, int fps);

// The frame before which the capture closes the show (after --seconds, or
// after the last frame written); -1 when only the closing sequence after
// Escape ends it.
long stop_frame(const CaptureOptions& options);
// The frame before which Escape is pressed; -1 for none.
long escape_frame(const CaptureOptions& options);

// The frames the capture will present: up to the stop frame, or to the end
// of the closing sequence after --escape-at, as the shell counts it for the
// capture's counter.
long planned_frames(const CaptureOptions& options);
