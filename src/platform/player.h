// The module player the music plays on: the show's mixer runs on a thread of
// its own and reads the module's global volume without a lock.
#pragma once

#include <atomic>

struct PlayerModule {
    virtual ~PlayerModule() = default;
    // 0 (silence) to 64 (the module's full volume), applied linearly to the mix.
    std::atomic<int> global_volume{64};
};

class Player {
public:
    virtual ~Player() = default;
    // Opens the sound output at the mix rate; false when there is none.
    virtual bool start(int mix_rate) = 0;
    // The loaded module, or null when it cannot be loaded.
    virtual PlayerModule* load() = 0;
    virtual void play(PlayerModule* module) = 0;
    // Stops playback, then frees the module.
    virtual void free(PlayerModule* module) = 0;
    // Closes the sound output; harmless when it was never opened.
    virtual void close() = 0;
};

// Installs the player the music uses; null restores the built-in one.
void player_install(Player* player);
Player& current_player();
