// SPDX-License-Identifier: Zlib
// A fountain of 64 point sprites that darken what they pass over.
#pragma once

int particles_init();
void particles_render();
void particles_release();
