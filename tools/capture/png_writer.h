// PNG frames: each row filtered against the one above it, deflated by
// libdeflate, and written whole under a temporary name (see output_file.h).
#pragma once

#include <string>

#include "frame_read_back.h"

// Writes the frame as a 24-bit RGB PNG file, which appears only whole (see
// output_file.h) and replaces a regular file of its name; false with the
// reason in error when it cannot. replaced tells whether it did replace one.
bool write_png(const std::string& path, const FrameImage& frame, std::string& error, bool* replaced = nullptr);
