#include "images/texture_set.h"

// Builds nothing yet: no effect reads a texture so far.
int texture_set_init() { return 0; }

void texture_set_release() {}
