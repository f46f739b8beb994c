// The show's music: start-up, play, volume and shutdown of the player.
#pragma once

void music_startup();
void music_play();
// volume: 0 (silent) to 64 (full).
void music_volume(int volume);
void music_shutdown();
