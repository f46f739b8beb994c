// SPDX-License-Identifier: Zlib
#include "paint.h"

namespace paint {

// Measures distances from a point to a segment or polygon, and builds repeatable noise in three
// steps: hash gives lattice values, value_noise blends four of them, and fbm sums octaves of that.
// No state is kept, so results depend on the arguments alone.
double segment(Vec p, Vec a, Vec b) {
    const Vec pa = p - a, ba = b - a;
    const double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h);
}

double polygon(Vec p, const std::vector<Vec>& points) {
    double distance = dot(p - points[0], p - points[0]);
    double sign = 1.0;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i, ++i) {
        const Vec e = points[j] - points[i], w = p - points[i];
        const Vec b = w - e * clamp01(dot(w, e) / dot(e, e));
        distance = std::min(distance, dot(b, b));
        // The half-open height test counts a vertex shared by two edges once. An odd number of
        // crossings leaves the sign negative, meaning inside, whichever way the points wind.
        const bool c1 = p.y >= points[i].y;
        const bool c2 = p.y < points[j].y;
        const bool c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
    }
    return sign * std::sqrt(distance);
}

double hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^
                      static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    // Keeping 24 bits and dividing by 2^24 gives values from 0 up to but not including 1.
    return (h & 0xFFFFFF) / 16777216.0;
}

double value_noise(double x, double y, int seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = mix(hash(ix, iy, seed), hash(ix + 1, iy, seed), sx);
    const double bottom = mix(hash(ix, iy + 1, seed), hash(ix + 1, iy + 1, seed), sx);
    return mix(top, bottom, sy);
}

double fbm(double x, double y, int octaves, int seed) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += value_noise(x, y, seed + i * 101) * amplitude;
        total += amplitude;
        x = x * 2.03 + 17.1;
        y = y * 2.03 + 5.7;
        amplitude *= 0.5;
    }
    // Dividing by the summed weights, 0.875 for three octaves, keeps the result between 0 and 1.
    return sum / total;
}

}  // namespace paint
