/*
 * Plays music modules by letting libxmp mix them, block by block, on the audio output's callback
 * thread. File callbacks come first, since both start and load refuse to work without them; play
 * also needs the rate that a successful start leaves behind. The control side and the mixer share
 * the playing pointer, which is swapped only while the output is paused or closed, so a module is
 * not changed or freed in the middle of a block. Volume goes to the mixer, and position comes
 * back, through atomics in the module.
 */
#include "platform/player.h"
#include "platform/player_testing.h"

#include <SDL2/SDL.h>
#include <xmp.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// About 12 ms a block at 44,100 Hz: a volume change is heard within a block
// or two of being made.
constexpr Uint16 kDeviceBlockFrames = 512;
constexpr int kFullVolume = 64;

// The sound card through SDL; its callback thread is the mixer.
class SdlAudioOutput final : public AudioOutput {
public:
    bool open(int rate, MixFunction mix) override {
        close();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "veltrane: no sound output (%s).\n", SDL_GetError());
            return false;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = kDeviceBlockFrames;
        wanted.callback = fill_block;
        wanted.userdata = this;
        // Stored before the device exists, because fill_block calls it without a check. A newly
        // opened SDL device starts paused, so nothing is mixed until resume.
        mix_ = mix;
        // No changes allowed: SDL converts to whatever the card takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device_ == 0) {
            std::fprintf(stderr, "veltrane: no sound output (%s).\n", SDL_GetError());
            // Balances the SDL_InitSubSystem above; close would not do it, as it returns early
            // when device_ is 0.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    }

    void resume() override {
        if (device_) SDL_PauseAudioDevice(device_, 0);
    }

    // SDL takes the device's lock to pause, and calls back only under it.
    void pause() override {
        if (device_) SDL_PauseAudioDevice(device_, 1);
    }

    void close() override {
        if (!device_) return;
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device_ = 0;
    }

private:
    static void fill_block(void* self, Uint8* stream, int bytes) {
        // A frame is two channels of two bytes, so a block of 2048 bytes is 512 frames.
        static_cast<SdlAudioOutput*>(self)->mix_(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
    }

    SDL_AudioDeviceID device_ = 0;
    MixFunction mix_ = nullptr;
};

// Deleting a module does not release its context; XmpPlayer::free does that first.
struct XmpModule final : PlayerModule {
    xmp_context context = nullptr;
    // Written by the mixer after each block, for reports.
    std::atomic<int> position{0};
    std::atomic<int> row{0};
    std::atomic<int> loops{0};
};

PlayerFileCallbacks file_callbacks{};
AudioOutput* installed_output = nullptr;
int output_rate = 0;  // 0 while no output is open
// Changed only while the output is paused or closed.
std::atomic<XmpModule*> playing{nullptr};

bool complete(const PlayerFileCallbacks& callbacks) {
    return callbacks.open && callbacks.close && callbacks.read && callbacks.seek && callbacks.tell;
}

// libxmp reads through these, fread-style, with the file the open callback made.
unsigned long read_through_callbacks(void* destination, unsigned long size, unsigned long count, void* file) {
    // A zero size would otherwise be a divisor below.
    if (size == 0 || count == 0) return 0;
    // Keeps size * count within the int that the read callback takes.
    count = std::min(count, static_cast<unsigned long>(INT_MAX) / size);
    const int copied = file_callbacks.read(destination, static_cast<int>(size * count), file);
    // Counts whole items only: 10 bytes read with size 4 give 2. An error or end of file gives 0.
    return copied > 0 ? static_cast<unsigned long>(copied) / size : 0;
}

int seek_through_callbacks(void* file, long offset, int whence) {
    // The callback takes an int, so an offset that would change in the narrowing is refused.
    if (offset < INT_MIN || offset > INT_MAX || whence < SEEK_SET || whence > SEEK_END) return -1;
    file_callbacks.seek(file, static_cast<int>(offset), whence);
    return 0;
}

long tell_through_callbacks(void* file) { return file_callbacks.tell(file); }

int close_through_callbacks(void* file) {
    file_callbacks.close(file);
    return 0;
}

// Linear in the global volume; values outside 0–64 are held to that range.
void apply_global_volume(std::int16_t* samples, int count, int volume) {
    volume = std::clamp(volume, 0, kFullVolume);
    if (volume == kFullVolume) return;
    // The product is computed as int, so it cannot overflow: at volume 32 a sample of 1000 becomes
    // 32000 / 64 = 500.
    for (int i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * volume / kFullVolume);
}

void mix(std::int16_t* samples, int frames) {
    XmpModule* module = playing.load(std::memory_order_acquire);
    // The last argument, 0, turns off libxmp's loop limit, so the module repeats without end. With
    // no module, or when libxmp returns an error, the block is filled with silence, as the device
    // would otherwise play whatever the buffer holds.
    if (!module || xmp_play_buffer(module->context, samples, frames * 4, 0) != 0) {
        std::fill(samples, samples + frames * 2, std::int16_t{0});
        return;
    }
    apply_global_volume(samples, frames * 2, module->global_volume.load(std::memory_order_relaxed));
    xmp_frame_info info;
    xmp_get_frame_info(module->context, &info);
    module->position.store(info.pos, std::memory_order_relaxed);
    module->row.store(info.row, std::memory_order_relaxed);
    module->loops.store(info.loop_count, std::memory_order_relaxed);
}

class XmpPlayer final : public Player {
public:
    void set_file_callbacks(const PlayerFileCallbacks& callbacks) override {
        // An incomplete set clears the earlier one as well, so start and load then fail instead of
        // calling a null pointer.
        file_callbacks = complete(callbacks) ? callbacks : PlayerFileCallbacks{};
    }

    bool start(int mix_rate) override {
        // Closing also resets output_rate to 0, so after a failed start play does nothing.
        close();
        if (!complete(file_callbacks) || !current_audio_output().open(mix_rate, mix)) return false;
        output_rate = mix_rate;
        return true;
    }

    PlayerModule* load() override {
        if (!complete(file_callbacks)) return nullptr;
        xmp_context context = xmp_create_context();
        if (!context) return nullptr;
        // libxmp closes the file whether or not the load succeeds.
        const xmp_callbacks callbacks{read_through_callbacks, seek_through_callbacks, tell_through_callbacks,
                                      close_through_callbacks};
        if (xmp_load_module_from_callbacks(context, file_callbacks.open(nullptr), callbacks) != 0) {
            xmp_free_context(context);
            return nullptr;
        }
        auto* module = new XmpModule;
        // From here the module owns the context; on the failure path above it was freed at once.
        module->context = context;
        return module;
    }

    void play(PlayerModule* module) override {
        auto* ours = dynamic_cast<XmpModule*>(module);
        if (!ours || output_rate == 0) return;
        // The mixer must be out of the context before libxmp restarts it. If that restart fails,
        // playing stays null and the output stays paused.
        current_audio_output().pause();
        playing.store(nullptr, std::memory_order_release);
        if (xmp_start_player(ours->context, output_rate, 0) != 0) return;
        // libxmp accepts the interpolation setting only once the player has started.
        xmp_set_player(ours->context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
        // A module faded out earlier starts again at full volume.
        ours->global_volume.store(kFullVolume, std::memory_order_relaxed);
        playing.store(ours, std::memory_order_release);
        current_audio_output().resume();
    }

    void free(PlayerModule* module) override {
        if (!module) return;
        auto* ours = dynamic_cast<XmpModule*>(module);
        // Only the module being played needs the pause; freeing another leaves the music running.
        // After this the output stays paused until the next play.
        if (ours && playing.load() == ours) {
            // The mixer finishes its block and starts no other before anything goes.
            current_audio_output().pause();
            playing.store(nullptr, std::memory_order_release);
        }
        if (ours) {
            xmp_end_player(ours->context);
            xmp_free_context(ours->context);
        }
        delete module;
    }

    void close() override {
        // The output closes first, so no block is still using the module when the pointer is
        // cleared. The module itself is not freed and remains the caller's.
        current_audio_output().close();
        playing.store(nullptr, std::memory_order_release);
        output_rate = 0;
    }
};

Player* installed_player = nullptr;

}  // namespace

// The pointer is borrowed, so the player must outlive its installation; null brings back the
// built-in one.
void player_install(Player* player) { installed_player = player; }

Player& current_player() {
    static XmpPlayer built_in;
    return installed_player ? *installed_player : built_in;
}

// Borrowed in the same way, with null selecting the sound card. Each call looks the output up
// afresh, so a swap while one is open would send the later close to the new one.
void audio_output_install(AudioOutput* output) { installed_output = output; }

AudioOutput& current_audio_output() {
    static SdlAudioOutput sound_card;
    return installed_output ? *installed_output : sound_card;
}

bool player_module_report(PlayerModule* module, PlayerModuleReport& report) {
    auto* ours = dynamic_cast<XmpModule*>(module);
    if (!ours) return false;
    xmp_module_info info;
    xmp_get_module_info(ours->context, &info);
    const xmp_module& loaded = *info.mod;
    // Starts from an empty report, so lists from an earlier call do not pile up.
    report = PlayerModuleReport{};
    report.channels = loaded.chn;
    report.patterns = loaded.pat;
    report.instruments = loaded.ins;
    report.samples = loaded.smp;
    report.restart = loaded.rst;
    report.tempo = loaded.spd;
    report.bpm = loaded.bpm;
    report.orders.assign(loaded.xxo, loaded.xxo + loaded.len);
    for (int i = 0; i < loaded.pat; ++i) report.pattern_rows.push_back(loaded.xxp[i]->rows);
    for (int i = 0; i < loaded.ins; ++i) {
        const xmp_instrument& instrument = loaded.xxi[i];
        // Takes the length of the first sample an instrument uses and skips instruments without
        // any, so an index here need not match the instrument's number.
        if (instrument.nsm > 0) report.sample_lengths.push_back(loaded.xxs[instrument.sub[0].sid].len);
    }
    // Three separate loads: if the mixer stores in between, the values may come from neighbouring
    // blocks. All are 0 before the first block.
    report.position = ours->position.load(std::memory_order_relaxed);
    report.row = ours->row.load(std::memory_order_relaxed);
    report.loops = ours->loops.load(std::memory_order_relaxed);
    return true;
}
