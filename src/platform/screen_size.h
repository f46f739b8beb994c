// SPDX-License-Identifier: Zlib
// The show's screen: the window, the display mode and the back buffer all
// have this size, and every effect draws in its pixels.
#pragma once

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
