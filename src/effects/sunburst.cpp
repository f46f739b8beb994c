// SPDX-License-Identifier: Zlib
#include "effects/sunburst.h"
#include "effects/sunburst_testing.h"

#include <cmath>

#include "base/clock.h"
#include "display/device.h"
#include "display/render_states.h"
#include "display/vertices.h"

namespace {

constexpr int kRays = 12;
// 65 pairs bound 64 segments of 16 pixels, so a ray reaches 1024 pixels from the centre.
constexpr int kPairsPerRay = 65;
constexpr int kVerticesPerRay = 2 * kPairsPerRay;
constexpr UINT kVertexBufferBytes = kRays * kVerticesPerRay * sizeof(TexturedVertex);
constexpr float kCentreX = 230.0f;
constexpr float kCentreY = 438.0f;
constexpr D3DCOLOR kYellow = 0xFFFFFF00;

// The wheel's constants, as single-precision values of π to six decimals.
constexpr float kPi = 3.141592f;
constexpr float kRayWidth = 0.26179934f;   // π / 12
constexpr float kRaySpacing = 0.5235987f;  // π / 6
constexpr float kTwoPi = 6.283184f;
constexpr float kWaveSpeed = 7.3f;  // radians of phase per second
constexpr float kMaxAmplitude = 0.1f;

IDirect3DVertexBuffer8* vertex_buffer = nullptr;
float rotation_angle = 0.0f;
float wave_phase = 0.0f;
float cycle_time = 0.0f;
float wave_amplitude = 0.0f;
float first_edge_factor = 1.0f;

float cosine(double angle) { return static_cast<float>(std::cos(angle)); }
float sine(double angle) { return static_cast<float>(std::sin(angle)); }

// Only the position and colour are written: no texture is bound.
void write_ray_vertex(TexturedVertex& vertex, double angle, float radius) {
    vertex.x = cosine(angle) * radius + kCentreX;
    vertex.y = sine(angle) * radius + kCentreY;
    vertex.z = 0.5f;
    vertex.rhw = 1.0f;
    vertex.diffuse = kYellow;
}

// Twelve strips of 65 vertex pairs from the centre outward; the wave bends
// both edges of a ray, the first edge scaled by the first-edge factor.
void fill_rays(TexturedVertex* vertices) {
    float a = rotation_angle;
    for (int ray = 0; ray < kRays; ++ray) {
        const float c = a + kRayWidth;
        TexturedVertex* strip = vertices + ray * kVerticesPerRay;
        for (int j = 0; j < kPairsPerRay; ++j) {
            const int d = 8 * j;
            // The angle grows by π/8 per pair, so one wave spans 16 pairs, or 256 pixels, and four
            // fit along a ray. The falling phase moves the wave outward.
            const float bend = cosine(d * kPi / 64.0f + wave_phase) * wave_amplitude;
            const float radius = static_cast<float>(j * 1024 / 64);
            // With a factor of 1 both edges shift together and the ray snakes at constant width.
            // At -1 they shift oppositely: the width swings between about 0.06 and 0.46 radians,
            // still below the 0.52 spacing, so neighbouring rays do not overlap.
            const float first_edge = first_edge_factor * bend + a;
            const double second_edge = static_cast<double>(c) + static_cast<double>(bend);
            write_ray_vertex(strip[2 * j], first_edge, radius);
            write_ray_vertex(strip[2 * j + 1], second_edge, radius);
        }
        a += kRaySpacing;
    }
}

// The 30-second cycle: straight, growing wave, snaking rays, the first edge
// reversing, pulsing widths, the wave dying away.
void advance_cycle(float delta) {
    cycle_time += delta;
    const float t = cycle_time;
    if (t < 6.0f) {
        wave_amplitude = 0.0f;
        first_edge_factor = 1.0f;
    } else if (t < 10.0f) {
        // Linear ramp: at t = 8 the amplitude is 0.05. The factor is still 1 from the straight
        // phase.
        wave_amplitude = (t - 6.0f) * kMaxAmplitude / 4.0f;
    } else if (t < 26.0f) {
        wave_amplitude = kMaxAmplitude;
        if (t < 16.0f)
            first_edge_factor = 1.0f;
        else if (t < 20.0f)
            first_edge_factor = 1.0f - 2.0f * (t - 16.0f) / 4.0f;
        else
            first_edge_factor = -1.0f;
    } else if (t < 30.0f) {
        wave_amplitude = (30.0f - t) * kMaxAmplitude / 4.0f;
    } else {
        // Carries the overshoot into the next cycle: 30.02 becomes 0.02. Amplitude and factor keep
        // their last values for one more frame, until the first branch resets them.
        cycle_time = t - 30.0f;
    }
}

void advance_clocks(float delta) {
    rotation_angle += delta;
    if (rotation_angle >= kTwoPi) rotation_angle -= kTwoPi;
    // A single correction is enough while a frame lasts less than about 0.86 seconds, the time of
    // one full wave.
    wave_phase -= delta * kWaveSpeed;
    if (wave_phase < 0.0f) wave_phase += kTwoPi;
    advance_cycle(delta);
}

}  // namespace

int sunburst_init() {
    rotation_angle = 0.0f;
    wave_phase = 0.0f;
    cycle_time = 0.0f;
    wave_amplitude = 0.0f;
    first_edge_factor = 1.0f;
    return device->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTexturedVertexFvf,
                                      D3DPOOL_DEFAULT, &vertex_buffer) == D3D_OK
               ? 0
               : -1;
}

void sunburst_render() {
    device->SetTexture(0, nullptr);
    device->SetVertexShader(kTexturedVertexFvf);
    device->SetStreamSource(0, vertex_buffer, sizeof(TexturedVertex));
    apply_states(sunburst_states);

    BYTE* locked = nullptr;
    // Without the vertices nothing is drawn this frame; the wheel keeps turning.
    if (vertex_buffer->Lock(0, 0, &locked, D3DLOCK_DISCARD) == D3D_OK) {
        fill_rays(reinterpret_cast<TexturedVertex*>(locked));
        vertex_buffer->Unlock();
        for (int ray = 0; ray < kRays; ++ray)
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>(ray * kVerticesPerRay),
                                  2 * (kPairsPerRay - 1));
    }
    advance_clocks(frame_delta);
}

void sunburst_release() {
    if (vertex_buffer) vertex_buffer->Release();
    // Clearing the pointer makes a repeated release do nothing.
    vertex_buffer = nullptr;
}

SunburstClocks sunburst_clocks() { return {rotation_angle, wave_phase, cycle_time, wave_amplitude, first_edge_factor}; }
