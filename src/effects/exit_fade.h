// SPDX-License-Identifier: Zlib
// The closing curtain: the background drops in, bounces to rest and darkens.
#pragma once

int exit_fade_init();
void exit_fade_render();
void exit_fade_release();
