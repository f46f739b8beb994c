// The 24 textures the effects draw with, built at start-up.
#pragma once

int texture_set_init();
void texture_set_release();
