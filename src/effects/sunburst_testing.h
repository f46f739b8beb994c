// SPDX-License-Identifier: Zlib
// For tests: the sunburst's clocks, as the next frame will draw them.
#pragma once

struct SunburstClocks {
    float rotation_angle;
    float wave_phase;
    float cycle_time;
    float wave_amplitude;
    float first_edge_factor;
};
SunburstClocks sunburst_clocks();
