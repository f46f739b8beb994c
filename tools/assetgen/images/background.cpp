// SPDX-License-Identifier: Zlib
// Dusk over a mountain lake: a sky going from night blue to gold, a low sun,
// ridges fading into the haze, a cabin with a lit window on the near shore,
// and all of it mirrored in rippling water.
#include <array>
#include <cmath>

#include "images.h"
#include "paint.h"

namespace {

using namespace paint;

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kWaterLine = 520;
const Vec kSun{612, 452};
constexpr double kSunRadius = 50;

Rgb sky_gradient(double y) {
    struct Stop {
        double at;
        Rgb colour;
    };
    static const std::array<Stop, 7> stops{{{0.0, hex(0x101640)},
                                            {0.28, hex(0x2c2a66)},
                                            {0.5, hex(0x6a3f83)},
                                            {0.68, hex(0xb9557f)},
                                            {0.82, hex(0xee7f6c)},
                                            {0.93, hex(0xfbb05e)},
                                            {1.0, hex(0xffd884)}}};
    const double t = clamp01(y / kWaterLine);
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].at)
            return mix(stops[i - 1].colour, stops[i].colour, smoothstep(stops[i - 1].at, stops[i].at, t));
    return stops.back().colour;
}

double stars(Vec p) {
    constexpr double kCell = 9;
    const int cx = static_cast<int>(std::floor(p.x / kCell)), cy = static_cast<int>(std::floor(p.y / kCell));
    if (hash(cx, cy, 3) > 0.07) return 0;
    const Vec centre{(cx + 0.2 + 0.6 * hash(cx, cy, 4)) * kCell, (cy + 0.2 + 0.6 * hash(cx, cy, 5)) * kCell};
    const double size = 0.5 + 0.9 * hash(cx, cy, 6);
    return std::exp(-dot(p - centre, p - centre) / (size * size)) * (1.0 - smoothstep(80, 330, p.y));
}

// Banks of thin cloud, lit pink and gold from below by the sun.
Rgb clouds(Vec p, Rgb sky) {
    if (p.y < 120 || p.y > 470) return sky;
    const double band = smoothstep(120, 200, p.y) * (1.0 - smoothstep(380, 470, p.y));
    const double n = fbm(p.x / 300.0, p.y / 32.0, 5, 21);
    const double density = smoothstep(0.5, 0.72, n) * band;
    if (density <= 0) return sky;
    const double below = fbm(p.x / 300.0, (p.y + 6) / 32.0, 5, 21);
    const double underside = clamp01((n - below) * 8 + 0.5);
    const double near_sun = std::exp(-std::abs(p.x - kSun.x) / 260.0);
    Rgb lit = mix(hex(0xff9d7e), hex(0xffd08a), near_sun);
    Rgb shade = mix(hex(0x4b3470), hex(0x8a4a7e), smoothstep(150, 450, p.y));
    const Rgb c = mix(shade, lit, clamp01(underside * 0.8 + near_sun * 0.3));
    return mix(sky, c, density * 0.85);
}

Rgb sky(Vec p) {
    Rgb c = sky_gradient(p.y);
    const double d = length(p - kSun);
    c = c + hex(0xff9a4a) * (std::exp(-d / 210.0) * 0.45) + hex(0xfff0c0) * (std::exp(-d / 60.0) * 0.5);
    c = c + Rgb{1, 0.97, 0.9} * stars(p);
    // A thin crescent moon high on the left.
    const Vec moon{176, 118};
    const double lit = circle(p, moon, 21), cut = circle(p, moon + Vec{8, -5}, 19);
    const double crescent = std::max(lit, -cut);
    c = mix(c, hex(0xfff5d6), coverage(crescent));
    c = c + hex(0xffe9b0) * (0.18 * std::exp(-std::max(0.0, circle(p, moon, 21)) / 14.0));
    // The sun, hot white in the middle.
    const double sun = circle(p, kSun, kSunRadius);
    c = mix(c, mix(hex(0xfffbe8), hex(0xffcf6a), smoothstep(0, kSunRadius, d)), coverage(sun));
    return clouds(p, c);
}

// A few birds heading home.
double birds(Vec p) {
    static const std::array<Vec, 4> flock{{{760, 250}, {790, 268}, {742, 276}, {820, 246}}};
    double ink = 0;
    for (std::size_t i = 0; i < flock.size(); ++i) {
        const double span = 9 - i * 1.2;
        const Vec q = p - flock[i];
        const double wing = std::abs(q.x) / span;
        if (wing > 1) continue;
        const double curve = -std::sin(wing * 3.14159) * span * 0.35 + wing * span * 0.1;
        ink = std::max(ink, coverage(std::abs(q.y - curve) - 0.8));
    }
    return ink;
}

struct Ridge {
    double base, height, scale;
    int seed;
    Rgb colour;
};
const std::array<Ridge, 3> kRidges{{
    {470, 130, 260, 11, hex(0x6e4a82)},
    {492, 95, 170, 12, hex(0x4a3268)},
    {510, 50, 120, 13, hex(0x2e2146)},
}};

double ridge_top(const Ridge& ridge, double x) {
    const double n = fbm(x / ridge.scale, ridge.seed * 3.7, 5, ridge.seed);
    const double sharp = 1.0 - std::abs(n * 2 - 1);  // peaks rather than bumps
    // A valley where the sun goes down.
    const double valley = 0.3 + 0.7 * smoothstep(50, 300, std::abs(x - kSun.x));
    return ridge.base - ridge.height * (sharp * 0.75 + n * 0.5) * valley + 30;
}

// Land: ridges from far to near, each hazier the farther it is, their tops
// rimmed with light near the sun.
Rgb landscape(Vec p, Rgb c) {
    for (std::size_t i = 0; i < kRidges.size(); ++i) {
        const Ridge& ridge = kRidges[i];
        const double top = ridge_top(ridge, p.x);
        const double inside = p.y - top;
        if (inside < -1) continue;
        const double depth_haze = 0.22 - i * 0.09;
        Rgb land = mix(ridge.colour, sky_gradient(kWaterLine - 20), depth_haze);
        land = land * (0.88 + 0.18 * fbm(p.x / 40.0, p.y / 18.0, 4, 30 + ridge.seed));
        const double rim = std::exp(-inside / 3.0) * std::exp(-std::abs(p.x - kSun.x) / 180.0);
        land = land + hex(0xffb070) * (rim * 0.55);
        c = mix(c, land, coverage(-inside));
    }
    return c;
}

// The near shore on the left, with pines and a cabin whose window glows.
double shore_top(double x) {
    const double t = clamp01((x - 40) / 380);
    return mix(430, kWaterLine + 2, smoothstep(0.0, 1.0, t)) + 10 * (fbm(x / 60.0, 1.3, 3, 50) - 0.5);
}

double pine(Vec p, double foot_x, double foot_y, double height) {
    const double t = (foot_y - p.y) / height;
    if (t < 0 || t > 1) return 1e9;
    const double tiers = 1.0 - std::fmod(t * 4.0, 1.0) * 0.45;
    const double half = height * 0.22 * (1 - t) * tiers + 1.2;
    return std::abs(p.x - foot_x) - half;
}

const Vec kCabin{250, shore_top(250) + 8};

Rgb shore(Vec p, Rgb c, double& glow) {
    const Rgb dark = hex(0x1d1630);
    double d = shore_top(p.x) - p.y;
    for (int i = 0; i < 9; ++i) {
        const double x = 30 + i * 31 + 14 * hash(i, 1, 60);
        if (std::abs(x - kCabin.x) < 40) continue;
        d = std::min(d, pine(p, x, shore_top(x) + 4, 70 + 60 * hash(i, 2, 60)));
    }
    // The cabin: walls, roof and chimney.
    const Vec q = p - kCabin;
    const double walls = std::max(std::abs(q.x) - 26, std::abs(q.y + 14) - 16);
    const double roof = std::max((std::abs(q.x) * 0.8 + (q.y + 28) - 24) * 0.78, -(q.y + 28));
    const double chimney = std::max(std::abs(q.x - 14) - 4, std::abs(q.y + 50) - 10);
    d = std::min({d, walls, roof, chimney});
    const Rgb land = mix(dark, hex(0x3a2a4c), 0.35 * smoothstep(40, 0, std::abs(p.y - shore_top(p.x))));
    c = mix(c, land, coverage(d));
    // The window, warm against the cold hill.
    const double window = std::max(std::abs(q.x + 8) - 6, std::abs(q.y + 14) - 6);
    const double frame = std::min(std::abs(q.x + 8), std::abs(q.y + 14)) - 0.7;
    c = mix(c, hex(0xffc45a), coverage(std::max(window, -frame)));
    glow = std::exp(-length(q + Vec{8, 14}) / 26.0);
    return c + hex(0xffa040) * (glow * 0.35);
}

// Everything above the water, as the water will mirror it.
Rgb scene_above(Vec p) {
    Rgb c = sky(p);
    c = mix(c, hex(0x24183a), birds(p));
    c = landscape(p, c);
    double glow = 0;
    return shore(p, c, glow);
}

Rgb water(Vec p) {
    const double depth = p.y - kWaterLine;
    // Ripples grow towards the viewer.
    const double strength = 0.6 + depth * 0.05;
    const double ripple = (fbm(p.x / 120.0, depth * depth / 900.0 + depth / 6.0, 4, 70) - 0.5) * strength;
    const Vec mirrored{p.x + ripple * 6.0, kWaterLine - depth - ripple * 5.0};
    Rgb c = scene_above(mirrored);
    c = mix(c, hex(0x1f2a5a), 0.25 + 0.3 * clamp01(depth / 250));
    // Glitter on the sun's path.
    const double path = std::exp(-std::pow((p.x - kSun.x) / (40 + depth * 0.45), 2.0));
    const double glint = smoothstep(0.62, 0.8, fbm(p.x / 14.0, p.y / 2.5, 3, 80));
    c = c + hex(0xffd8a0) * (path * glint * 0.8);
    // A dark line where water meets land.
    c = c * (0.75 + 0.25 * smoothstep(0, 3, depth));
    return c;
}

Layer draw(Vec p) {
    Layer layer;
    layer.over(p.y < kWaterLine ? scene_above(p) : water(p), 1.0);
    return layer;
}

}  // namespace

std::vector<std::uint8_t> draw_background() {
    const Canvas canvas = render(kWidth, kHeight, 2, draw);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(canvas.pixels.size() * 3);
    for (const Layer& pixel : canvas.pixels) {
        rgb.push_back(to_byte(pixel.colour.r));
        rgb.push_back(to_byte(pixel.colour.g));
        rgb.push_back(to_byte(pixel.colour.b));
    }
    return rgb;
}
