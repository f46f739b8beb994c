#include "effects/shutters.h"

// Not drawn yet: the show runs without it until it is built.
int shutters_init() { return 0; }

void shutters_render() {}

void shutters_release() {}
