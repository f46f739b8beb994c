#include "music/music.h"

#include "platform/player.h"
#include "platform/win32.h"

namespace {
constexpr int kMixRate = 44100;
PlayerModule* module_handle = nullptr;
}  // namespace

void music_startup() {
    if (!current_player().start(kMixRate)) {
        MessageBoxA(nullptr, "Error during initialization of FMOD", "Dunmarrow", MB_OK);
        return;
    }
    module_handle = current_player().load();
}

void music_play() {
    if (module_handle) current_player().play(module_handle);
}

void music_volume(int volume) {
    if (module_handle) module_handle->global_volume.store(volume, std::memory_order_relaxed);
}

void music_shutdown() {
    if (module_handle) current_player().free(module_handle);
    module_handle = nullptr;
    current_player().close();
}
