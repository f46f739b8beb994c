// SPDX-License-Identifier: Zlib
#include "effects/particles.h"
#include "effects/particles_testing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/clock.h"
#include "base/random.h"
#include "display/device.h"
#include "display/render_states.h"
#include "display/vertices.h"
#include "images/texture_set.h"

namespace {

constexpr int kParticles = 64;
constexpr UINT kVertexBufferBytes = kParticles * sizeof(ColorVertex);
constexpr float kEmitterX = 486.0f;
constexpr float kEmitterY = 282.0f;
constexpr float kRandomMax = 32767.0f;

std::vector<Particle> particles;
IDirect3DVertexBuffer8* vertex_buffer = nullptr;

float random_fraction() { return static_cast<float>(random_next()) / kRandomMax; }

// White for all but the last second of life, then fading to black; a life
// already below zero (only a frame of over two seconds makes one) is black.
D3DCOLOR diffuse_of(float life) {
    if (life >= 1.0f) return 0xFFFFFFFF;
    const long grey = std::max(0L, std::lrint(life * 255.0f));
    return 0xFF000000u | static_cast<D3DCOLOR>(grey) * 0x010101u;
}

void step(Particle& particle, float delta) {
    particle.life -= delta;
    if (particle.life > 0.0f) {
        particle.x += delta * particle.vx;
        particle.y += delta * particle.vy;
    } else {
        emit_particle(particle);
    }
}

void set_software_vertex_processing(BOOL on) {
    if (vertex_processing_mode == D3DCREATE_MIXED_VERTEXPROCESSING)
        device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, on);
}

}  // namespace

// Upward and mostly to the right, 25 to 125 pixels a second with the
// horizontal part doubled. The life left over from the last flight (zero or
// a small overshoot below it) carries into the next, keeping the rhythm.
void emit_particle(Particle& particle) {
    particle.x = kEmitterX;
    particle.y = kEmitterY;
    const float angle = static_cast<float>(random_next()) * 1.570796f / kRandomMax + 0.1963495f;
    const float speed = static_cast<float>(random_next()) * 100.0f / kRandomMax + 25.0f;
    particle.vx = static_cast<float>(std::cos(static_cast<double>(angle))) * speed * 2.0f;
    particle.vy = -(static_cast<float>(std::sin(static_cast<double>(angle))) * speed);
    particle.life = random_fraction() + particle.life + 2.0f;
}

std::vector<Particle>& particle_array() { return particles; }

int particles_init() {
    if (device->CreateVertexBuffer(kVertexBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_POINTS | D3DUSAGE_WRITEONLY,
                                   kColorVertexFvf, D3DPOOL_DEFAULT, &vertex_buffer) != D3D_OK)
        return -1;
    particles.assign(kParticles, Particle{});
    // Each particle starts somewhere along its first flight, so the fountain
    // is full from the first frame.
    for (Particle& particle : particles) {
        emit_particle(particle);
        const float age = static_cast<float>(random_next()) * particle.life / kRandomMax;
        particle.x += age * particle.vx;
        particle.y += age * particle.vy;
        particle.life -= age;
    }
    return 0;
}

void particles_render() {
    device->SetTexture(0, texture_slots[kSpriteSlot]);
    device->SetVertexShader(kColorVertexFvf);
    set_software_vertex_processing(TRUE);
    apply_states(particle_states);
    device->SetStreamSource(0, vertex_buffer, sizeof(ColorVertex));

    BYTE* locked = nullptr;
    if (vertex_buffer->Lock(0, 0, &locked, D3DLOCK_DISCARD) == D3D_OK) {
        // Each vertex shows its particle as it was before this frame's step.
        auto* vertices = reinterpret_cast<ColorVertex*>(locked);
        for (int i = 0; i < kParticles; ++i) {
            Particle& particle = particles[i];
            vertices[i] = ColorVertex{particle.x, particle.y, 0.5f, 0.5f, diffuse_of(particle.life)};
            step(particle, frame_delta);
        }
        vertex_buffer->Unlock();
        device->DrawPrimitive(D3DPT_POINTLIST, 0, kParticles);
    } else {
        // Nothing to draw with; the fountain still moves on.
        for (Particle& particle : particles) step(particle, frame_delta);
    }

    set_software_vertex_processing(FALSE);
    apply_states(particle_end_states);
}

void particles_release() {
    if (vertex_buffer) vertex_buffer->Release();
    vertex_buffer = nullptr;
    particles.clear();
    particles.shrink_to_fit();
}
