#include "platform/player.h"

#include <cstdio>
#include <cstdlib>

namespace {
Player* installed_player = nullptr;
}

void player_install(Player* player) { installed_player = player; }

Player& current_player() {
    if (!installed_player) {
        std::fprintf(stderr, "veltrane: no music player was installed before the music started.\n");
        std::abort();
    }
    return *installed_player;
}
