#include "effects/sunburst.h"

// Not drawn yet: the show runs without it until it is built.
int sunburst_init() { return 0; }

void sunburst_render() {}

void sunburst_release() {}
