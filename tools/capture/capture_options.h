// The capture's command line, and what follows from it before anything runs:
// which frames the show draws, which it writes, and where the run ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CaptureOptions {
    int fps = 60;
    std::optional<double> seconds;    // stop after the frames of this much show time
    std::optional<double> escape_at;  // press Escape before the first frame at or after this time
    std::string png_directory;        // empty: no frames written
    long first_png = 0;               // inclusive frame range of the PNGs
    long last_png = -1;               // -1: to the end
    std::string wav_path;             // empty: no music written
    std::string video_path;           // empty: no video made
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// The text --help prints.
extern const char kCaptureUsage[];

// Fills options from the arguments after the program name; false with the
// reason in error for anything it does not understand.
bool parse_capture_options(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error);

// The frame before which the show is stopped (seconds) or Escape is pressed:
// the first frame k with k / fps at or after the given time.
long first_frame_at(double seconds, int fps);

// The frame before which the capture closes the show; -1 when only the
// closing sequence after Escape ends it.
long stop_frame(const CaptureOptions& options);
// The frame before which Escape is pressed; -1 for none.
long escape_frame(const CaptureOptions& options);

// The frames the capture will present: up to --seconds, or to the end of
// the closing sequence after --escape-at (an estimate, at most two frames
// long: its end falls where the show's float timer passes zero).
long planned_frames(const CaptureOptions& options);

// Before rendering: false, with the reason, when the options ask for PNGs and
// no frame of the run would be written.
bool check_png_range(const CaptureOptions& options, std::string& error);
