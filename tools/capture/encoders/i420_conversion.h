// SPDX-License-Identifier: Zlib
// Frames turned into what an H.264 video holds: I420, a plane of luma at
// full size and two of chroma at half the width and height, in the limited
// range (Y 16 to 235, U and V 16 to 240), each chroma sample from the mean
// of its 2×2 block. The matrix follows the frame's height, as players guess
// it for a video that does not say: BT.601 below 720 lines, BT.709 from 720
// up; the video says it all the same.
#pragma once

#include <cstdint>

#include "core/frame_read_back.h"

enum class ColourMatrix { Bt601, Bt709 };

ColourMatrix colour_matrix_for_height(int height);

struct I420Planes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    int y_stride;
    int u_stride;
    int v_stride;
};

// The frame's width and height must be even.
void convert_to_i420(const FrameImage& frame, ColourMatrix matrix, const I420Planes& planes);
