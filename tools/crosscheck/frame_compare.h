// SPDX-License-Identifier: Zlib
// Compares two renderings of the same frame: how far apart they are per
// channel, how many pixels differ visibly, and a picture of where.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

// A PNG file as RGB; false with the reason in error when it cannot be read.
bool read_image(const std::string& path, Image& image, std::string& error);
// Writes an RGB image as a PNG file; false with the reason in error.
bool write_image(const std::string& path, const Image& image, std::string& error);

// A pixel differs visibly when one of its channels is further apart than this.
constexpr int kVisibleDifference = 8;

struct FrameDifference {
    double mean[3] = {0.0, 0.0, 0.0};  // mean absolute difference of R, G, B (0 to 255)
    double visible_share = 0.0;        // share of pixels that differ visibly (0 to 1)
    double largest_mean() const;
};

// Both images must have the same size.
FrameDifference compare_images(const Image& reference, const Image& other);

// The reference darkened to grey, with every differing pixel marked by the
// size of its largest channel difference: blue up to kVisibleDifference,
// yellow up to 32, orange up to 96, red beyond.
Image difference_image(const Image& reference, const Image& other);

// The indices of the count frames that differ most, worst first: by share of
// visibly differing pixels, then by largest channel mean. Identical frames
// are left out.
std::vector<std::size_t> worst_frames(const std::vector<FrameDifference>& differences, std::size_t count);

struct Thresholds {
    std::optional<double> max_mean;           // per channel, 0 to 255
    std::optional<double> max_visible_share;  // 0 to 1
};

// One line per threshold the frame is above, e.g. "mean G 3.125 is above 2".
std::vector<std::string> broken_thresholds(const FrameDifference& difference, const Thresholds& thresholds);
