// SPDX-License-Identifier: Zlib
#include "music/music.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "assets/assets.h"
#include "platform/player.h"
#include "platform/win32.h"

namespace {

// Set by start-up, cleared by shutdown: every operation does nothing while
// it is null.
PlayerModule* module_handle = nullptr;

MemoryFile& as_memory_file(void* file) { return *static_cast<MemoryFile*>(file); }

// The embedded bytes are followed by their count, 32-bit little-endian.
std::int32_t stored_byte_count(const assets::EmbeddedFile& embedded) {
    const unsigned char* count = embedded.bytes + embedded.size;
    return static_cast<std::int32_t>(count[0] | count[1] << 8 | count[2] << 16 | std::uint32_t{count[3]} << 24);
}

}  // namespace

void* music_file_open(const char*) {
    auto file = std::make_unique<MemoryFile>();
    file->size = stored_byte_count(assets::module_xm);
    file->position = 0;
    file->data = assets::module_xm.bytes;
    return file.release();
}

void music_file_close(void* file) { delete static_cast<MemoryFile*>(file); }

int music_file_read(void* buffer, int length, void* file) {
    return memory_file_read(as_memory_file(file), buffer, length);
}

void music_file_seek(void* file, int offset, int origin) {
    MemoryFile& memory = as_memory_file(file);
    std::int64_t position = memory.position;
    switch (static_cast<std::uint8_t>(origin)) {
    case 0: position = offset; break;
    case 1: position += offset; break;
    case 2: position = std::int64_t{memory.size} + offset; break;
    default: break;
    }
    // Only the end is bounded; the lower clamp just keeps the value in range.
    position = std::clamp<std::int64_t>(position, std::numeric_limits<std::int32_t>::min(), memory.size);
    memory.position = static_cast<std::int32_t>(position);
}

int music_file_tell(void* file) { return as_memory_file(file).position; }

void music_startup() {
    Player& player = current_player();
    player.set_file_callbacks({music_file_open, music_file_close, music_file_read, music_file_seek, music_file_tell});
    if (!player.start(kMusicMixRate)) {
        MessageBoxA(nullptr, "Error during initialization of FMOD", "Dunmarrow", MB_OK);
        return;
    }
    module_handle = player.load();
}

void music_play() {
    if (module_handle) current_player().play(module_handle);
}

void music_volume(int volume) {
    if (module_handle) module_handle->global_volume.store(volume, std::memory_order_relaxed);
}

void music_shutdown() {
    if (module_handle) current_player().free(module_handle);
    // A freed module must not be reached through a stale handle.
    module_handle = nullptr;
    current_player().close();
}
