#include "effects/exit_fade.h"

// Not drawn yet: the show runs without it until it is built.
int exit_fade_init() { return 0; }

void exit_fade_render() {}

void exit_fade_release() {}
