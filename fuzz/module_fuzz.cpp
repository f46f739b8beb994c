// SPDX-License-Identifier: Zlib
// Any bytes as the music's module: read through the music's file callbacks by
// the built-in player, which refuses anything but XM, loads the rest, mixes a
// second of what it loaded and frees it. It must end and stay inside the data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "music/music.h"
#include "platform/player.h"
#include "backends/xmp/xmp_player.h"

namespace {

constexpr int kMixRate = 44100;
constexpr int kBlockFrames = 512;

const std::uint8_t* input_data = nullptr;
std::int32_t input_size = 0;

// Opens the fuzzer's input where the music opens its embedded module; the
// music's close callback deletes it.
void* open_input(const char*) { return new MemoryFile{input_size, 0, input_data}; }

// The mix is driven from here instead of from a sound card's thread.
class DrivenOutput final : public AudioOutput {
public:
    MixFunction mix = nullptr;

    bool open(int, MixFunction given) override {
        mix = given;
        return true;
    }
    void resume() override {}
    void pause() override {}
    void close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > INT32_MAX) return 0;
    input_data = data;
    input_size = static_cast<std::int32_t>(size);

    static DrivenOutput output;
    static XmpPlayer player(output);
    player.set_file_callbacks({open_input, music_file_close, music_file_read, music_file_seek, music_file_tell});
    if (!player.start(kMixRate)) std::abort();
    if (PlayerModule* module = player.load()) {
        player.play(module);
        std::vector<std::int16_t> block(kBlockFrames * 2);
        for (int frames = 0; frames < kMixRate; frames += kBlockFrames) output.mix(block.data(), kBlockFrames);
        player.free(module);
    }
    player.close();
    return 0;
}
