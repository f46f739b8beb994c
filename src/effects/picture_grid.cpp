#include "effects/picture_grid.h"

// Not drawn yet: the show runs without it until it is built.
int picture_grid_init() { return 0; }

void picture_grid_render() {}

void picture_grid_release() {}
