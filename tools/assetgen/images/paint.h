// SPDX-License-Identifier: Zlib
// Colours, shapes and noise the image generators draw with. All of it is
// plain double arithmetic with no randomness but a fixed hash, so a drawing
// comes out the same on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace paint {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

// 0xRRGGBB as a colour of 0–1 channels.
inline Rgb hex(std::uint32_t value) {
    return {((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0};
}

inline double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline Rgb mix(Rgb a, Rgb b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Vec {
    double x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline double length(Vec a) { return std::sqrt(dot(a, a)); }
inline Vec rotate(Vec p, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

// Signed distances: negative inside.
inline double circle(Vec p, Vec centre, double radius) { return length(p - centre) - radius; }
inline double ellipse(Vec p, Vec centre, double rx, double ry) {
    const Vec q{(p.x - centre.x) / rx, (p.y - centre.y) / ry};
    return (length(q) - 1.0) * std::min(rx, ry);
}
double segment(Vec p, Vec a, Vec b);
double polygon(Vec p, const std::vector<Vec>& points);
inline double smooth_union(double a, double b, double k) {
    const double h = clamp01(0.5 + 0.5 * (b - a) / k);
    return mix(b, a, h) - k * h * (1 - h);
}

// How much of a sample a shape covers, from its signed distance in pixels.
inline double coverage(double distance) { return clamp01(0.5 - distance * 1.5); }

// A premultiplied colour being built up back to front.
struct Layer {
    Rgb colour;
    double alpha = 0;
    void over(Rgb c, double a) {
        colour = colour * (1 - a) + c * a;
        alpha = alpha * (1 - a) + a;
    }
};

double hash(int x, int y, int seed);  // 0–1
double value_noise(double x, double y, int seed);
double fbm(double x, double y, int octaves, int seed);  // about 0–1

// An image of premultiplied colour and coverage, each pixel the mean of
// samples × samples evaluations of draw(x, y) spread over it.
struct Canvas {
    int width = 0, height = 0;
    std::vector<Layer> pixels;
    Layer& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Layer& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

template <typename Draw>
Canvas render(int width, int height, int samples, Draw draw) {
    Canvas canvas{width, height, std::vector<Layer>(static_cast<std::size_t>(width) * height)};
    const double weight = 1.0 / (samples * samples);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Layer sum;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const Layer sample = draw(Vec{x + (sx + 0.5) / samples, y + (sy + 0.5) / samples});
                    sum.colour = sum.colour + sample.colour * weight;
                    sum.alpha += sample.alpha * weight;
                }
            canvas.at(x, y) = sum;
        }
    return canvas;
}

// 8-bit channels, rounded to nearest.
inline std::uint8_t to_byte(double channel) { return static_cast<std::uint8_t>(std::lrint(clamp01(channel) * 255.0)); }

}  // namespace paint
