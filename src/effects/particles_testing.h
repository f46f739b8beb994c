// SPDX-License-Identifier: Zlib
// For tests: the particles themselves, and how one is sent off.
#pragma once

#include <vector>

struct Particle {
    float x, y;    // screen pixels
    float vx, vy;  // pixels per second
    float life;    // seconds left
};

// Sends the particle off from the emitter with three random draws.
void emit_particle(Particle& particle);
// The 64 particles, as the next frame will draw them.
std::vector<Particle>& particle_array();
