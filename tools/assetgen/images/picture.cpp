// SPDX-License-Identifier: Zlib
// A retro rocket lifting off from a bank of clouds, a ringed planet and a few
// sparkles around it, drawn as a cut-out: colour plus how opaque it is.
#include <array>
#include <cmath>

#include "images.h"
#include "paint.h"

namespace {

using namespace paint;

// Paints each sample back to front into one layer: planet, sparkles, flame, rocket, then the cloud
// bank over the rocket's foot. Shapes are signed distances turned into coverage, most of them
// inked first and then filled slightly smaller. The rocket and its flame share a tilted frame,
// while lighting stays in the picture's frame. The averaged canvas then yields two images: colours
// freed from their opacity and spread past the edges, and the opacity itself, blurred into a mask.
// The spread has to reach farther than the blur.
constexpr int kWidth = 600, kHeight = 768;
constexpr double kPi = 3.14159265358979323846;

const Rgb kInk = hex(0x1c1a3a);
const Rgb kRed = hex(0xd8342c);
const Rgb kCream = hex(0xf3e7cf);
const Rgb kSteel = hex(0x8a93a6);
const Rgb kBrass = hex(0xe0a93a);
const Rgb kWarmRim = hex(0xffd54a);

// Light from the upper left, in front; x right, y down, z towards the viewer.
struct Vec3 {
    double x, y, z;
};
// The vector must not have zero length.
Vec3 normalise(Vec3 v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
double dot3(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
const Vec3 kLight = normalise({-0.55, -0.6, 0.6});
// Halfway between the light and a viewer looking along z, so a normal pointing this way gets the
// strongest highlight. It reads kLight and must stay below it, as these constants are initialised
// in the order they are defined.
const Vec3 kHalf = normalise({kLight.x, kLight.y, kLight.z + 1.0});

// Soft diffuse with a glossy highlight and a warm rim where the surface turns
// away: the rays shine from behind.
Rgb shade(Rgb base, Vec3 n, double gloss, double shininess) {
    // The offset lets light wrap round the form: a surface edge-on to the light still gets 0.45,
    // and darkness begins at a dot product of -0.75. The base colour is then scaled by 0.35 to
    // 1.1.
    const double diffuse = clamp01(dot3(n, kLight) * 0.6 + 0.45);
    const double specular = std::pow(clamp01(dot3(n, kHalf)), shininess) * gloss;
    const double rim = std::pow(clamp01(1.0 - n.z), 3.0) * 0.55;
    Rgb c = base * (0.35 + 0.75 * diffuse);
    // The rim favours the right side, away from the main light, and vanishes where n.x falls below
    // about -0.43.
    c = c + kWarmRim * rim * clamp01(0.3 + n.x * 0.7);
    return c + Rgb{1, 1, 1} * specular;
}

// Outline first, then the fill inset by the outline's width.
void outlined(Layer& layer, double distance, double width, Rgb fill, double alpha = 1.0) {
    // Coverage drops from 1 to 0 between distances of -1/3 and 1/3, so callers that skip samples 2
    // or more pixels outside a shape lose nothing visible.
    layer.over(kInk, coverage(distance) * alpha);
    layer.over(fill, coverage(distance + width) * alpha);
}

// ---- the rocket, in its own frame: u across, v down from the nose tip ----

const Vec kRocketPivot{268, 282};
constexpr double kTilt = 7.0 * kPi / 180.0;  // nose leaning right
constexpr double kBodyLength = 470, kNoseLength = 210, kBodyRadius = 92;

// A rotation and a shift, so distances stay in pixels. The pivot lands at (0, 250), and the nose
// tip (0, 0) corresponds to about (298, 34) in the picture.
Vec rocket_frame(Vec p) { return rotate(p - kRocketPivot, -kTilt) + Vec{0, 250}; }

// The nose is a quarter ellipse, from 0 at the tip to 92 at v = 210; below it the hull narrows
// along a parabola to 64.4 at v = 470. Both curves are vertical where they meet, so the joint
// shows no kink. Above the tip the radius is held at 0.
double body_radius(double v) {
    if (v < kNoseLength) {
        const double t = 1.0 - v / kNoseLength;
        return kBodyRadius * std::sqrt(std::max(0.0, 1.0 - t * t));
    }
    const double t = (v - kNoseLength) / (kBodyLength - kNoseLength);
    return kBodyRadius * (1.0 - 0.3 * t * t);
}

// The two samples lie exactly one unit apart, so their difference is already the slope.
double body_slope(double v) { return (body_radius(v + 0.5) - body_radius(v - 0.5)); }

double body_distance(Vec q) {
    const double r = body_radius(std::clamp(q.y, 0.0, kBodyLength));
    // The sideways gap overstates the distance to a slanting surface. Dividing by the slope's
    // length corrects it approximately; without that the ink line would grow thin round the nose.
    const double side = (std::abs(q.x) - r) / std::sqrt(1.0 + body_slope(q.y) * body_slope(q.y));
    const double ends = std::max(-q.y, q.y - kBodyLength);
    return std::max(side, ends);
}

const std::vector<Vec> kLeftFin{{-70, 330}, {-128, 420}, {-176, 520}, {-180, 592}, {-138, 566}, {-66, 470}};
// Flipping x reverses the winding, and walking the points backwards restores it.
std::vector<Vec> mirrored(const std::vector<Vec>& points) {
    std::vector<Vec> out;
    for (auto it = points.rbegin(); it != points.rend(); ++it) out.push_back({-it->x, it->y});
    return out;
}
const std::vector<Vec> kRightFin = mirrored(kLeftFin);
const std::vector<Vec> kFrontFin{{-6, 440}, {6, 440}, {15, 565}, {11, 604}, {-11, 604}, {-15, 565}};
const std::vector<Vec> kNozzle{{-52, 462}, {52, 462}, {66, 512}, {-66, 512}};

Vec3 body_normal(Vec q) {
    const double r = body_radius(q.y);
    // Here s is the sine of the angle round the hull. The floor of 1 avoids dividing by zero at
    // the nose tip, and the clamp keeps the square root real for samples just outside the outline.
    const double s = std::clamp(q.x / std::max(r, 1.0), -0.999, 0.999);
    const Vec3 n = normalise({s, -body_slope(q.y), std::sqrt(1.0 - s * s)});
    // Back into the picture's frame.
    return {n.x * std::cos(kTilt) - n.y * std::sin(kTilt), n.x * std::sin(kTilt) + n.y * std::cos(kTilt), n.z};
}

// The painted skin of the body: red nose and band, cream hull, seams and rivets.
Rgb body_paint(Vec q) {
    const double v = q.y;
    const double r = std::max(body_radius(v), 1.0);
    const double s = q.x / r;
    Rgb base = (v < 150 || (v > 392 && v < 436)) ? kRed : kCream;
    if (v > 150 && v < 162) base = kSteel;
    // Rivets along the rings, on the side that faces us.
    for (double ring : {156.0, 398.0, 430.0}) {
        for (int k = -6; k <= 6; ++k) {
            const double angle = k * kPi / 14;
            // Rivets are spaced evenly in angle, so they crowd together towards the edges as on a
            // real cylinder. The outermost, at about 77 degrees, sit at 97% of the half width and
            // shrink from a radius of 2.6 to about 0.6.
            const Vec rivet{std::sin(angle) * body_radius(ring), ring};
            const double d = circle(q, rivet, 2.6 * std::cos(angle));
            if (d < 0)
                base = mix(base, hex(0xfff4dc), 0.7);
            else if (d < 1.2)
                base = base * 0.55;
        }
    }
    // Panel seams.
    const double seam = std::min({std::abs(v - 300), std::abs(v - 470) + 100, std::abs(std::abs(s) - 0.55) * r});
    // One seam runs across at v = 300 and two run lengthwise at 55% of the half width. The limits
    // on v keep them on the cream hull, off the steel ring and the lower red band.
    if (v > 162 && v < 392 && seam < 1.2) base = base * 0.7;
    // A gentle weathering of the hull.
    base = base * (0.96 + 0.06 * fbm(q.x / 9.0, q.y / 9.0, 3, 41));
    return base;
}

void draw_porthole(Layer& layer, Vec q, Vec3 n) {
    const Vec centre{-6, 258};
    const double d = circle(q, centre, 42);
    if (d > 2) return;
    // Brass rim, lit like a torus.
    const Vec to = q - centre;
    // Across the rim this runs from 0 at radius 30 to 1 at radius 42. The normal therefore leans
    // inwards at the inner edge, faces the viewer at 36 and leans outwards at the outer edge,
    // which makes the ring look round.
    const double ring_t = clamp01((length(to) - 30) / 12);
    const Vec3 rim_normal = normalise({to.x / 42 * (ring_t * 2 - 1), to.y / 42 * (ring_t * 2 - 1), 0.8});
    outlined(layer, d, 2.5, shade(kBrass, rim_normal, 0.9, 30));
    // Glass: deep blue, lighter low down, with a window reflection.
    const double glass = circle(q, centre, 29);
    const double depth = clamp01((to.y + 29) / 58);
    Rgb sky = mix(hex(0x17306a), hex(0x4aa3d8), depth);
    // The reflection is a slanting stripe 10 pixels wide. Stopping it at radius 24 keeps it clear
    // of the ink round the glass.
    const double streak = std::abs(rotate(to, 0.7).x + 10);
    if (streak < 5 && length(to) < 24) sky = mix(sky, Rgb{1, 1, 1}, 0.55);
    if (circle(q, centre + Vec{-11, -12}, 5) < 0) sky = mix(sky, Rgb{1, 1, 1}, 0.85);
    outlined(layer, glass, 2.0, sky);
    (void)n;
}

void draw_rocket(Layer& layer, Vec p) {
    const Vec q = rocket_frame(p);
    // The fins reach 180 across and 604 down, so this quick rejection has room to spare. Larger
    // parts would need wider limits here, or they would be cut off.
    if (q.y < -20 || q.y > 620 || std::abs(q.x) > 200) return;

    // Fins behind the hull, shaded along their sweep.
    for (const auto* fin : {&kLeftFin, &kRightFin}) {
        const double d = polygon(q, *fin);
        if (d < 2) {
            const double side = fin == &kLeftFin ? 1.0 : 0.72;
            const double t = clamp01((q.y - 330) / 260);
            Rgb c = kRed * (side * (1.05 - 0.35 * t));
            // The strip is 9 pixels deep, but the outline drawn next covers the outer 3.5 of them.
            if (d > -9 && q.y < 560) c = mix(c, hex(0xff8a70), 0.35 * side);  // lit leading edge
            outlined(layer, d, 3.5, c);
        }
    }
    // Nozzle: a dark steel bell below the hull.
    {
        const double d = polygon(q, kNozzle);
        if (d < 2) {
            const double s = q.x / 66;
            // The nozzle is treated as a cylinder as wide as its lower edge. Samples slightly
            // outside would make the root negative, hence the floor at 0.
            const Vec3 n = normalise({s, 0.15, std::sqrt(std::max(0.0, 1 - s * s))});
            outlined(layer, d, 3.0, shade(hex(0x4d5568), n, 0.8, 24));
        }
    }
    // Hull.
    const double body = body_distance(q);
    if (body < 2) {
        const Vec3 n = body_normal(q);
        Rgb c = shade(body_paint(q), n, 0.55, 36);
        outlined(layer, body, 3.5, c);
        draw_porthole(layer, q, n);
        // Shadow of the band edges and nose joint: thin ink lines.
        for (double line : {150.0, 162.0, 392.0, 436.0})
            if (std::abs(q.y - line) < 1.1 && body < -3) layer.over(kInk, 0.75);
    }
    // The fin that faces us, edge on.
    {
        const double d = polygon(q, kFrontFin);
        if (d < 2) {
            // Runs from the fin's left to its right, taking the red from 1.15 times its brightness
            // down to 0.7.
            const double t = clamp01((q.x + 13) / 26);
            outlined(layer, d, 2.5, kRed * (0.7 + 0.45 * (1 - t)));
        }
    }
}

// ---- flame below the nozzle ----

void draw_flame(Layer& layer, Vec p) {
    const Vec q = rocket_frame(p);
    // The flame starts 7 pixels above the nozzle's lower edge at 512. The rocket is painted later
    // and hides that start, so no gap shows.
    const double start = 505, length_v = 230;
    const double t = (q.y - start) / length_v;
    if (t < 0 || t > 1.05) return;
    // The noise depends on height alone, so both sides swell and shrink together, by at most 8%.
    const double wobble = 1.0 + 0.16 * (fbm(q.y / 26.0, 3.1, 3, 7) - 0.5);
    // The half width is about 40 at the top, swells to about 55 at t = 0.15 and closes to 0 at t =
    // 1, before the wobble. As t may reach 1.05, the floor at 0 keeps pow from getting a negative
    // base.
    const double half_width =
        64.0 * std::pow(std::max(0.0, 1 - t), 0.9) * std::sqrt(std::min(1.0, t * 4 + 0.4)) * wobble;
    const double d = std::abs(q.x) - half_width;
    if (d > 2) return;
    const double across = clamp01(std::abs(q.x) / std::max(half_width, 1.0));
    // Heat is 1 on the axis at the top, 0 along the sides and 0.15 on the axis at t = 1. The mixes
    // below run from coolest to hottest, so each hotter colour replaces the one before.
    const double heat = (1.0 - std::pow(across, 1.6)) * (1.0 - 0.85 * t * t);
    Rgb c = mix(hex(0xd9321c), hex(0xff8a1e), smoothstep(0.05, 0.4, heat));
    c = mix(c, hex(0xffd84a), smoothstep(0.35, 0.65, heat));
    c = mix(c, hex(0xfffbe6), smoothstep(0.65, 0.9, heat));
    // The tip thins out into the air.
    layer.over(c, coverage(d) * (1.0 - smoothstep(0.55, 1.0, t) * 0.75));
}

// ---- clouds the rocket rises from ----

struct Puff {
    Vec centre;
    double radius;
    // Added to the height of the puff's surface when puffs compete for a sample; it does not move
    // or resize the puff.
    double lift;  // how far in front it sits
};
// clang-format off
const std::array<Puff, 16> kPuffs{{
    {{40, 712}, 66, 0},    {{128, 690}, 60, 10},  {{222, 716}, 56, 30},  {{306, 696}, 60, 20},
    {{394, 706}, 64, 12},  {{478, 686}, 54, 4},   {{538, 726}, 44, 0},   {{85, 770}, 66, 40},
    {{190, 778}, 74, 60},  {{320, 778}, 72, 55},  {{445, 776}, 70, 45},  {{528, 784}, 52, 30},
    {{262, 660}, 38, 5},   {{352, 664}, 34, 2},   {{182, 662}, 30, 0},   {{436, 662}, 28, 0},
}};
// clang-format on

void draw_clouds(Layer& layer, Vec p) {
    // The highest puff tops out at 622, which is 660 - 38. A puff reaching above 600 would be cut
    // flat by this test.
    if (p.y < 600) return;
    double distance = 1e9;
    int front = -1;
    double front_z = -1e9, front_edge = 0;
    for (int i = 0; i < static_cast<int>(kPuffs.size()); ++i) {
        const Puff& puff = kPuffs[i];
        const double d = circle(p, puff.centre, puff.radius);
        distance = std::min(distance, d);
        if (d < 0) {
            // Each puff is a half sphere, and the one whose surface stands highest at this sample
            // is the one seen. Being inside the circle keeps the root positive.
            const double z = std::sqrt(puff.radius * puff.radius - std::pow(length(p - puff.centre), 2)) + puff.lift;
            if (z > front_z) {
                front_z = z;
                front = i;
                front_edge = -d;
            }
        }
    }
    // The bank ends before the picture's right edge, where the screen's rays take over.
    const double fade = 1.0;
    if (distance > 2) return;
    layer.over(kInk, coverage(distance) * fade);
    // Just outside the bank no puff is in front, so the sample gets at most the edge of the ink.
    if (front < 0) return;
    const Puff& puff = kPuffs[front];
    const Vec to = (p - puff.centre) * (1.0 / puff.radius);
    const Vec3 n = normalise({to.x, to.y, std::sqrt(std::max(0.0, 1 - dot(to, to)))});
    const double light = clamp01(dot3(n, kLight) * 0.7 + 0.45);
    Rgb c = mix(hex(0x9c98d6), hex(0xffffff), smoothstep(0.25, 0.8, light));
    c = c + kWarmRim * (std::pow(clamp01(1 - n.z), 2.5) * clamp01(-n.y) * 0.6);
    // Each puff's rim drawn over the ones behind it.
    const bool over_another = front_z - puff.lift < puff.radius;
    const double rim = front_edge < 2.6 && over_another ? 0.8 : 0.0;
    layer.over(c, coverage(distance + 3.5) * fade);
    // Ink between puffs holds full strength to 1.6 pixels inside the front puff's edge and is gone
    // at 2.6. The bank's own outline is excluded by the inset coverage.
    layer.over(kInk, rim * coverage(distance + 3.5) * fade * clamp01(2.6 - front_edge));
}

// ---- the ringed planet and sparkles ----

const Vec kPlanet{492, 118};
constexpr double kPlanetRadius = 50;
constexpr double kRingTilt = -0.38;

void draw_ring(Layer& layer, Vec p, bool front_half) {
    const Vec r = rotate(p - kPlanet, -kRingTilt);
    // A sample belongs to exactly one half, so the two calls never paint the same spot twice.
    if ((r.y > 0) != front_half) return;
    // Stretching the short axis turns the flattened ring into a plain circular band between radii
    // 64 and 92.
    const Vec e{r.x, r.y / 0.27};
    const double radius = length(e);
    // The stretch distorts distances: a unit here is one pixel along the ring's length but 0.27
    // across it. The factor of 0.432 is a compromise, so the outline's width varies round the
    // ring.
    const double d = std::max(radius - 92, 64 - radius) * 0.27 * 1.6;
    if (d > 2) return;
    const double band = std::sin((radius - 64) * 0.55) * 0.5 + 0.5;
    Rgb c = mix(hex(0xe8cc95), hex(0xc98d5a), band * 0.6);
    c = c * (0.85 + 0.25 * clamp01(-r.x / 92 + 0.5));
    outlined(layer, d, 2.2, c);
}

void draw_planet(Layer& layer, Vec p) {
    if (std::abs(p.x - kPlanet.x) > 120 || std::abs(p.y - kPlanet.y) > 90) return;
    // The upper half of the ring goes down before the planet and the lower half after it, so the
    // ring appears to pass round the globe.
    draw_ring(layer, p, false);
    const double d = circle(p, kPlanet, kPlanetRadius);
    if (d < 2) {
        const Vec to = (p - kPlanet) * (1.0 / kPlanetRadius);
        const Vec3 n = normalise({to.x, to.y, std::sqrt(std::max(0.0, 1 - dot(to, to)))});
        // Measured in the ring's tilted frame, which makes the planet's stripes run parallel to
        // the ring.
        const double latitude = rotate(to, -kRingTilt).y;
        const double band = std::sin(latitude * 9.0 + 0.8 * fbm(to.x * 3, latitude * 3, 2, 5)) * 0.5 + 0.5;
        const Rgb base = mix(hex(0x3f8fa6), hex(0x7fd0c2), band);
        outlined(layer, d, 3.0, shade(base, n, 0.35, 20));
    }
    draw_ring(layer, p, true);
}

struct Sparkle {
    Vec centre;
    double size;
};
const std::array<Sparkle, 5> kSparkles{
    {{{84, 96}, 26}, {{560, 330}, 18}, {{58, 362}, 16}, {{545, 500}, 13}, {{150, 250}, 11}}};

void draw_sparkles(Layer& layer, Vec p) {
    for (const Sparkle& s : kSparkles) {
        const Vec q = p - s.centre;
        if (std::abs(q.x) > s.size + 3 || std::abs(q.y) > s.size + 3) continue;
        // A four-pointed star: an astroid.
        const double k = std::pow(std::abs(q.x) / s.size, 0.5) + std::pow(std::abs(q.y) / s.size, 0.5);
        // On the outline k is 1: at the four tips, one full size from the centre, and on the
        // diagonals at a quarter of the size in both x and y. The scaling gives only a rough pixel
        // distance.
        const double d = (k - 1.0) * s.size * 0.35;
        outlined(layer, d, 2.0, mix(hex(0xfff6c8), Rgb{1, 1, 1}, clamp01(1 - length(q) / s.size)));
    }
}

Layer draw(Vec p) {
    Layer layer;
    draw_planet(layer, p);
    draw_sparkles(layer, p);
    draw_flame(layer, p);
    draw_rocket(layer, p);
    draw_clouds(layer, p);
    return layer;
}

// Spreads colour outwards from the drawn pixels into the empty ones, so the
// mask's soft edge never shows an unrelated colour and the empty area stays
// smooth for the encoder.
std::vector<Rgb> bleed_colours(const Canvas& canvas) {
    const int w = canvas.width, h = canvas.height;
    std::vector<Rgb> colour(static_cast<std::size_t>(w) * h);
    std::vector<double> known(colour.size());
    for (std::size_t i = 0; i < colour.size(); ++i) {
        const Layer& l = canvas.pixels[i];
        // Nearly clear pixels count as empty, because dividing by a tiny alpha would magnify their
        // error. Elsewhere the division undoes the premultiplying: 0.4 at alpha 0.5 becomes 0.8.
        if (l.alpha > 0.02) {
            colour[i] = l.colour * (1.0 / l.alpha);
            known[i] = 1;
        }
    }
    // Each pass spreads colour by one pixel sideways or up and down. The mask's blur reaches 4
    // pixels along each axis, or 8 such steps at a corner, so twelve passes cover it.
    for (int pass = 0; pass < 12; ++pass) {
        // Reading the old state while writing a copy keeps a pass to one step; updating in place
        // would drag colours along the scan direction.
        std::vector<Rgb> next = colour;
        std::vector<double> next_known = known;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                if (known[i] > 0) continue;
                Rgb sum;
                double count = 0;
                for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const std::size_t j = static_cast<std::size_t>(ny) * w + nx;
                    if (known[j] > 0) {
                        sum = sum + colour[j];
                        ++count;
                    }
                }
                if (count > 0) {
                    next[i] = sum * (1.0 / count);
                    next_known[i] = 1;
                }
            }
        colour = std::move(next);
        known = std::move(next_known);
    }
    // Pixels beyond the reach of the passes share one flat colour.
    const Rgb fill = hex(0xfff7e0);
    for (std::size_t i = 0; i < colour.size(); ++i)
        if (known[i] == 0) colour[i] = fill;
    return colour;
}

// A small blur gives the mask its soft edge.
std::vector<double> soften(const Canvas& canvas) {
    const int w = canvas.width, h = canvas.height;
    std::vector<double> alpha(static_cast<std::size_t>(w) * h), blurred(alpha.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = canvas.pixels[i].alpha;
    // The weights add up to 1, so evenly opaque areas keep their value.
    constexpr double kWeights[5] = {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0};
    for (int pass = 0; pass < 4; ++pass) {
        // Two passes run along rows and two along columns, together equal to a two-dimensional
        // blur at less cost.
        const bool horizontal = pass % 2 == 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int k = -2; k <= 2; ++k) {
                    // Repeating the border pixels keeps the clouds solid where they run off the
                    // picture; counting the outside as empty would fade them there.
                    const int sx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
                    sum += alpha[static_cast<std::size_t>(sy) * w + sx] * kWeights[k + 2];
                }
                blurred[static_cast<std::size_t>(y) * w + x] = sum;
            }
        // The next pass reads what this one wrote, and after the last pass the result is in alpha.
        alpha.swap(blurred);
    }
    return alpha;
}

}  // namespace

// Averages nine samples a pixel, then derives colour and mask separately from the same canvas, so
// both keep its size and pixel order.
PictureImages draw_picture() {
    const Canvas canvas = render(kWidth, kHeight, 3, draw);
    const std::vector<Rgb> colour = bleed_colours(canvas);
    const std::vector<double> alpha = soften(canvas);
    PictureImages images;
    for (std::size_t i = 0; i < colour.size(); ++i) {
        images.picture.push_back(to_byte(colour[i].r));
        images.picture.push_back(to_byte(colour[i].g));
        images.picture.push_back(to_byte(colour[i].b));
        const std::uint8_t a = to_byte(alpha[i]);
        // The grey value is written three times because encode_jpeg expects 3 bytes a pixel.
        images.mask.insert(images.mask.end(), {a, a, a});
    }
    return images;
}
