#include "platform/player.h"

namespace {

// Until the show carries a module the built-in player opens no output and
// loads nothing, so the music operations have nothing to do.
class NoModulePlayer final : public Player {
public:
    bool start(int) override { return true; }
    PlayerModule* load() override { return nullptr; }
    void play(PlayerModule*) override {}
    void free(PlayerModule* module) override { delete module; }
    void close() override {}
};

Player* installed_player = nullptr;

}  // namespace

void player_install(Player* player) { installed_player = player; }

Player& current_player() {
    static NoModulePlayer built_in;
    return installed_player ? *installed_player : built_in;
}
