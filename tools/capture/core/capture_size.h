// SPDX-License-Identifier: Zlib
// The size of the pictures a capture makes, and where the show's frame lies
// in one.
#pragma once

#include "platform/frame_fit.h"
#include "platform/screen_size.h"
#include "platform/win32.h"

struct CaptureSize {
    int width = kScreenWidth;
    int height = kScreenHeight;
};

// Where the show's frame lies in a picture of that size: as large as fits
// with its aspect kept, centred; black bars around it.
inline RECT frame_in_picture(const CaptureSize& size) {
    return fit_frame(size.width, size.height, kScreenWidth, kScreenHeight);
}
