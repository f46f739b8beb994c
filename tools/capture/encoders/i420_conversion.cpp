// SPDX-License-Identifier: Zlib
#include "encoders/i420_conversion.h"

#include <cmath>
#include <vector>

namespace {

// Weights with 16 fractional bits.
struct Weights {
    int r, g, b;
};

struct Coefficients {
    Weights y, u, v;
};

constexpr int kOne = 1 << 16;

int fixed(double value) { return static_cast<int>(std::lround(value * kOne)); }

// From the matrix's red and blue weights: luma scaled to 219 steps, the
// colour differences to 224, as the limited range has them.
Coefficients coefficients_of(double kr, double kb) {
    const double kg = 1.0 - kr - kb;
    const double y_scale = 219.0 / 255.0, c_scale = 224.0 / 255.0;
    const double u_scale = c_scale / (2.0 * (1.0 - kb)), v_scale = c_scale / (2.0 * (1.0 - kr));
    return {
        {fixed(kr * y_scale), fixed(kg * y_scale), fixed(kb * y_scale)},
        {fixed(-kr * u_scale), fixed(-kg * u_scale), fixed((1.0 - kb) * u_scale)},
        {fixed((1.0 - kr) * v_scale), fixed(-kg * v_scale), fixed(-kb * v_scale)},
    };
}

const Coefficients& coefficients(ColourMatrix matrix) {
    static const Coefficients bt601 = coefficients_of(0.299, 0.114);
    static const Coefficients bt709 = coefficients_of(0.2126, 0.0722);
    return matrix == ColourMatrix::Bt601 ? bt601 : bt709;
}

std::uint8_t luma(const Weights& w, int r, int g, int b) {
    return static_cast<std::uint8_t>((w.r * r + w.g * g + w.b * b + (16 << 16) + (1 << 15)) >> 16);
}

// From the sums of a 2×2 block's channels: their mean's colour difference.
std::uint8_t chroma(const Weights& w, int r4, int g4, int b4) {
    return static_cast<std::uint8_t>((w.r * r4 + w.g * g4 + w.b * b4 + (128 << 18) + (1 << 17)) >> 18);
}

// Two rows of pixels Step bytes apart, red, green and blue at the offsets
// given, into two rows of luma and one of each chroma.
template <int Step, int R, int G, int B>
void convert_rows(const std::uint8_t* top, const std::uint8_t* bottom, int width, const Coefficients& c,
                  std::uint8_t* y_top, std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v) {
    for (int x = 0; x < width; x += 2, top += 2 * Step, bottom += 2 * Step) {
        const std::uint8_t* a = top;
        const std::uint8_t* b = top + Step;
        const std::uint8_t* c0 = bottom;
        const std::uint8_t* d = bottom + Step;
        y_top[x] = luma(c.y, a[R], a[G], a[B]);
        y_top[x + 1] = luma(c.y, b[R], b[G], b[B]);
        y_bottom[x] = luma(c.y, c0[R], c0[G], c0[B]);
        y_bottom[x + 1] = luma(c.y, d[R], d[G], d[B]);
        const int r4 = a[R] + b[R] + c0[R] + d[R], g4 = a[G] + b[G] + c0[G] + d[G], b4 = a[B] + b[B] + c0[B] + d[B];
        u[x / 2] = chroma(c.u, r4, g4, b4);
        v[x / 2] = chroma(c.v, r4, g4, b4);
    }
}

}  // namespace

ColourMatrix colour_matrix_for_height(int height) { return height < 720 ? ColourMatrix::Bt601 : ColourMatrix::Bt709; }

void convert_to_i420(const FrameImage& frame, ColourMatrix matrix, const I420Planes& planes) {
    const Coefficients& c = coefficients(matrix);
    // R5G6B5 rows are widened first, into rows of this call's own: on
    // MinGW-w64, rows kept in thread_local storage would be freed at the end
    // of the encoder's thread before their destructors ran.
    std::vector<std::uint8_t> rgb_top, rgb_bottom;
    const bool sixteen_bits = frame.format == D3DFMT_R5G6B5;
    if (sixteen_bits) {
        rgb_top.resize(static_cast<std::size_t>(frame.width) * 3);
        rgb_bottom.resize(rgb_top.size());
    }
    for (int y = 0; y + 1 < frame.height; y += 2) {
        std::uint8_t* y_top = planes.y + static_cast<std::ptrdiff_t>(y) * planes.y_stride;
        std::uint8_t* u = planes.u + static_cast<std::ptrdiff_t>(y / 2) * planes.u_stride;
        std::uint8_t* v = planes.v + static_cast<std::ptrdiff_t>(y / 2) * planes.v_stride;
        if (sixteen_bits) {
            frame.rgb_row(y, rgb_top.data());
            frame.rgb_row(y + 1, rgb_bottom.data());
            convert_rows<3, 0, 1, 2>(rgb_top.data(), rgb_bottom.data(), frame.width, c, y_top, y_top + planes.y_stride,
                                     u, v);
        } else {
            convert_rows<4, 2, 1, 0>(frame.row(y), frame.row(y + 1), frame.width, c, y_top, y_top + planes.y_stride, u,
                                     v);
        }
    }
}
