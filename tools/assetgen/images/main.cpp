// SPDX-License-Identifier: Zlib
// Writes picture.jpg, picture_mask.jpg, background.jpg and sprite.raw into the
// folder given as the only argument.
#include <cstdio>
#include <fstream>
#include <string>

#include "images.h"
#include "jpeg_writer.h"

namespace {

constexpr int kPictureWidth = 600, kPictureHeight = 768;
constexpr int kBackgroundWidth = 1024, kBackgroundHeight = 768;
// Chosen for file sizes near 51.6 kB, 7.8 kB and 150 kB.
constexpr int kPictureQuality = 67;
constexpr int kMaskQuality = 18;
constexpr int kBackgroundQuality = 95;

jpeg_scan_info scan(int component_count, int first_component, int ss, int se, int ah, int al) {
    jpeg_scan_info info{};
    info.comps_in_scan = component_count;
    for (int i = 0; i < component_count; ++i) info.component_index[i] = first_component + i;
    info.Ss = ss;
    info.Se = se;
    info.Ah = ah;
    info.Al = al;
    return info;
}

// Fourteen scans: a coarse image first, then luma detail band by band, with
// chroma refined in between.
std::vector<jpeg_scan_info> picture_scans() {
    // clang-format off
    return {
        scan(3, 0, 0, 0, 0, 1),    // DC of all three, one bit short
        scan(1, 0, 1, 2, 0, 2),    // luma, lowest AC
        scan(1, 0, 3, 9, 0, 2),
        scan(1, 2, 1, 63, 0, 1),   // Cr
        scan(1, 1, 1, 63, 0, 1),   // Cb
        scan(1, 0, 10, 27, 0, 2),
        scan(1, 0, 28, 44, 0, 2),
        scan(1, 0, 45, 63, 0, 2),
        scan(1, 0, 1, 63, 2, 1),   // luma refined by a bit
        scan(3, 0, 0, 0, 1, 0),    // DC refined
        scan(1, 2, 1, 63, 1, 0),
        scan(1, 1, 1, 63, 1, 0),
        scan(1, 0, 1, 9, 1, 0),    // luma's last bit
        scan(1, 0, 10, 63, 1, 0),
    };
    // clang-format on
}

std::vector<jpeg_scan_info> mask_scans() {
    // clang-format off
    return {
        scan(3, 0, 0, 0, 0, 1),
        scan(1, 0, 1, 5, 0, 1),
        scan(1, 1, 1, 63, 0, 0),
        scan(1, 2, 1, 63, 0, 0),
        scan(1, 0, 6, 63, 0, 1),
        scan(1, 0, 1, 63, 1, 0),
        scan(3, 0, 0, 0, 1, 0),
    };
    // clang-format on
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const PictureImages picture = draw_picture();
    const std::vector<std::uint8_t> background = draw_background();

    bool written = write_file(folder + "/picture.jpg", encode_jpeg(picture.picture, kPictureWidth, kPictureHeight,
                                                                   {kPictureQuality, false, picture_scans(), 0}));
    written &= write_file(folder + "/picture_mask.jpg", encode_jpeg(picture.mask, kPictureWidth, kPictureHeight,
                                                                    {kMaskQuality, true, mask_scans(), 0, 32}));
    written &= write_file(folder + "/background.jpg", encode_jpeg(background, kBackgroundWidth, kBackgroundHeight,
                                                                  {kBackgroundQuality, true, {}, 128}));
    written &= write_file(folder + "/sprite.raw", make_sprite());
    return written ? 0 : 1;
}
