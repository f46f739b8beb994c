// SPDX-License-Identifier: Zlib
// The show's music: the embedded module presented to the player as a file,
// and start-up, play, volume and shutdown of the player.
#pragma once

#include <cstdint>

#include "base/memory_file.h"

// The rate the music is mixed at: 16-bit stereo frames per second.
constexpr int kMusicMixRate = 44100;

// The five callbacks the player reads the module through. The seek callback
// bounds only the end; a position left before the start reads as the start.
// The file arguments are MemoryFile pointers made by the open callback.
void* music_file_open(const char* name);
void music_file_close(void* file);
int music_file_read(void* buffer, int length, void* file);
// origin, taken as 8 bits: 0 from the start, 1 from the position, 2 from the end.
void music_file_seek(void* file, int offset, int origin);
int music_file_tell(void* file);

void music_startup();
void music_play();
// volume: 0 (silent) to 64 (full).
void music_volume(int volume);
void music_shutdown();
