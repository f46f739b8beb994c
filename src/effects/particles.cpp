#include "effects/particles.h"

// Not drawn yet: the show runs without it until it is built.
int particles_init() { return 0; }

void particles_render() {}

void particles_release() {}
