#include "images/texture_set.h"

IDirect3DTexture8* texture_slots[kTextureSlots] = {};

// Builds nothing yet: no effect reads a texture so far.
int texture_set_init() { return 0; }

void texture_set_release() {}
