// SPDX-License-Identifier: Zlib
#include "frame_compare.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace {

// Reads and writes RGB pictures through libpng and measures pairs of them pixel by pixel.
// compare_images reduces a pair to channel means and a visible share; worst_frames and
// broken_thresholds work on those figures alone. difference_image goes back to the pixels and
// sorts them by the same largest channel difference that compare_images counts with. Pixels are
// packed three bytes each without row padding, and the second picture is indexed by the first
// one's offsets, which is why their sizes must match.
int largest_channel_difference(const std::uint8_t* a, const std::uint8_t* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

std::string format_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

bool read_image(const std::string& path, Image& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str())) {
        // The format has to be set before PNG_IMAGE_SIZE, which derives the byte count from it and
        // from the size just read: 4x2 pixels as RGB need 24 bytes.
        png.format = PNG_FORMAT_RGB;
        image.rgb.resize(PNG_IMAGE_SIZE(png));
        if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
            // The size is set only once the pixels are in, so a read that fails halfway can leave
            // rgb resized beside the old width and height.
            image.width = static_cast<int>(png.width);
            image.height = static_cast<int>(png.height);
            return true;
        }
    }
    error = "cannot read " + path + ": " + png.message;
    png_image_free(&png);
    return false;
}

bool write_image(const std::string& path, const Image& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr)) return true;
    error = "cannot write " + path + ": " + png.message;
    return false;
}

double FrameDifference::largest_mean() const { return std::max({mean[0], mean[1], mean[2]}); }

FrameDifference compare_images(const Image& reference, const Image& other) {
    FrameDifference difference;
    const std::size_t pixels = static_cast<std::size_t>(reference.width) * reference.height;
    // An empty picture gets the zeroed result, which also keeps the divisions below from dividing
    // by zero.
    if (pixels == 0) return difference;
    long long sums[3] = {0, 0, 0};
    std::size_t visible = 0;
    for (std::size_t i = 0; i < pixels * 3; i += 3) {
        const std::uint8_t* a = &reference.rgb[i];
        const std::uint8_t* b = &other.rgb[i];
        for (int channel = 0; channel < 3; ++channel) sums[channel] += std::abs(a[channel] - b[channel]);
        // One channel is enough: differences of 0, 0, 9 count as visible, 8, 8, 8 do not.
        if (largest_channel_difference(a, b) > kVisibleDifference) ++visible;
    }
    for (int channel = 0; channel < 3; ++channel)
        difference.mean[channel] = static_cast<double>(sums[channel]) / pixels;
    difference.visible_share = static_cast<double>(visible) / pixels;
    return difference;
}

Image difference_image(const Image& reference, const Image& other) {
    Image marked{reference.width, reference.height, std::vector<std::uint8_t>(reference.rgb.size())};
    for (std::size_t i = 0; i + 2 < reference.rgb.size(); i += 3) {
        const std::uint8_t* a = &reference.rgb[i];
        // The weights add up to 256, so the shift keeps white at 255; the darkening below then
        // brings it to 89.
        const int luma = (77 * a[0] + 150 * a[1] + 29 * a[2]) >> 8;
        // Dark enough that every mark stands out, light enough to show what was drawn there.
        const int grey = luma * 90 >> 8;
        const int size = largest_channel_difference(a, &other.rgb[i]);
        int r = grey, g = grey, b = grey;
        if (size > 96) {
            r = 255, g = 0, b = 0;
        } else if (size > 32) {
            r = 255, g = 140, b = 0;
        } else if (size > kVisibleDifference) {
            r = 255, g = 240, b = 0;
        } else if (size > 0) {
            // A tint only: small differences often cover whole surfaces.
            r = grey / 2, g = grey / 2, b = grey + 120;
        }
        // The casts lose nothing: the largest computed value is the blue tint's, 89 + 120 = 209.
        marked.rgb[i] = static_cast<std::uint8_t>(r);
        marked.rgb[i + 1] = static_cast<std::uint8_t>(g);
        marked.rgb[i + 2] = static_cast<std::uint8_t>(b);
    }
    return marked;
}

// Sorts indices instead of the differences, so that the caller can look up its own data by them.
// Frames that tie on both keys keep their input order.
std::vector<std::size_t> worst_frames(const std::vector<FrameDifference>& differences, std::size_t count) {
    std::vector<std::size_t> order(differences.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const FrameDifference& x = differences[a];
        const FrameDifference& y = differences[b];
        if (x.visible_share != y.visible_share) return x.visible_share > y.visible_share;
        return x.largest_mean() > y.largest_mean();
    });
    const auto differs = [&](std::size_t i) {
        return differences[i].visible_share > 0.0 || differences[i].largest_mean() > 0.0;
    };
    // Identical frames have zero for both keys and so sort last; cutting at the first one removes
    // them all. Shares of 0.2, 0 and 0.5, with the middle frame identical, leave the indices 2, 0.
    order.erase(std::find_if_not(order.begin(), order.end(), differs), order.end());
    order.resize(std::min(count, order.size()));
    return order;
}

std::vector<std::string> broken_thresholds(const FrameDifference& difference, const Thresholds& thresholds) {
    std::vector<std::string> broken;
    if (thresholds.max_mean) {
        for (int channel = 0; channel < 3; ++channel) {
            // Strictly above: a mean equal to the limit passes, and a limit of 0 fails any
            // difference.
            if (difference.mean[channel] > *thresholds.max_mean) {
                broken.push_back(std::string("mean ") + "RGB"[channel] + " " + format_number(difference.mean[channel]) +
                                 " is above " + format_number(*thresholds.max_mean));
            }
        }
    }
    // Both shares are compared as 0 to 1 and become percentages only in the text.
    if (thresholds.max_visible_share && difference.visible_share > *thresholds.max_visible_share) {
        broken.push_back("share of pixels off by more than " + std::to_string(kVisibleDifference) + " " +
                         format_number(difference.visible_share * 100.0) + " % is above " +
                         format_number(*thresholds.max_visible_share * 100.0) + " %");
    }
    return broken;
}
