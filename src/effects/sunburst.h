// Twelve turning yellow rays behind everything, bent by a travelling wave.
#pragma once

int sunburst_init();
void sunburst_render();
void sunburst_release();

// The wheel's clocks, as the next frame will draw them.
struct SunburstClocks {
    float rotation_angle;
    float wave_phase;
    float cycle_time;
    float wave_amplitude;
    float first_edge_factor;
};
SunburstClocks sunburst_clocks();
