// The frame clock: seconds since the previous frame, measured in 16.16 fixed
// point against the performance counter, the remainder carried forward.
#pragma once

// Seconds of the last measured interval, a whole multiple of 1/65536.
extern float frame_delta;

void clock_reset();
void clock_tick();
