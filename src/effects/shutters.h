// SPDX-License-Identifier: Zlib
// Sixteen black shutters that open in pairs during the first seconds.
#pragma once

int shutters_init();
void shutters_render();
void shutters_release();
