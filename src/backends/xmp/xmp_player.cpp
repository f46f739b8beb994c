// SPDX-License-Identifier: Zlib
#include "backends/xmp/xmp_player.h"
#include "backends/xmp/xmp_player_testing.h"

// libxmp's header includes emscripten.h inside its extern "C" block, where
// the C++ parts of that header cannot stand; included first, it is not
// included there again.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <xmp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/messages.h"

namespace {

constexpr int kFullVolume = 64;
// The ID text at the start of every XM file.
constexpr char kXmId[] = "Extended Module: ";

struct XmpModule final : PlayerModule {
    xmp_context context = nullptr;
    // Written by the mixer after each block, for reports.
    std::atomic<int> position{0};
    std::atomic<int> row{0};
    std::atomic<int> loops{0};
};

PlayerFileCallbacks file_callbacks{};
int output_rate = 0;  // 0 while no output is open
// Changed only while the output is paused or closed.
std::atomic<XmpModule*> playing{nullptr};

bool complete(const PlayerFileCallbacks& callbacks) {
    return callbacks.open && callbacks.close && callbacks.read && callbacks.seek && callbacks.tell;
}

// libxmp reads through these, fread-style, with the file the open callback made.
unsigned long read_through_callbacks(void* destination, unsigned long size, unsigned long count, void* file) {
    if (size == 0 || count == 0) return 0;
    count = std::min(count, static_cast<unsigned long>(INT_MAX) / size);
    const int copied = file_callbacks.read(destination, static_cast<int>(size * count), file);
    return copied > 0 ? static_cast<unsigned long>(copied) / size : 0;
}

int seek_through_callbacks(void* file, long offset, int whence) {
    if (offset < INT_MIN || offset > INT_MAX || whence < SEEK_SET || whence > SEEK_END) return -1;
    file_callbacks.seek(file, static_cast<int>(offset), whence);
    return 0;
}

long tell_through_callbacks(void* file) { return file_callbacks.tell(file); }

int close_through_callbacks(void* file) {
    file_callbacks.close(file);
    return 0;
}

const char* load_error_text(int code) {
    switch (code) {
    case -XMP_ERROR_FORMAT: return "not a module format it knows";
    case -XMP_ERROR_LOAD: return "the module is damaged or cut short";
    case -XMP_ERROR_DEPACK: return "the packed module did not unpack";
    case -XMP_ERROR_SYSTEM: return "a system call or allocation failed";
    default: return "an internal error";
    }
}

// Linear in the global volume; values outside 0–64 are held to that range.
void apply_global_volume(std::int16_t* samples, int count, int volume) {
    volume = std::clamp(volume, 0, kFullVolume);
    if (volume == kFullVolume) return;
    for (int i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * volume / kFullVolume);
}

void mix(std::int16_t* samples, int frames) {
    XmpModule* module = playing.load(std::memory_order_acquire);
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

// The player plays XM, the show's format, and nothing else: libxmp knows many
// formats, and its mixer does not return on some modules of others (DIGI
// Booster). An XM file begins with its ID text, and libxmp's XM loader, the
// first it tries, takes any file that does, so no other loader sees the file.
// (Asking libxmp for the format's name instead runs every loader's test with
// a title to fill in, and some of those write outside it on crafted files.)
bool is_xm(void* file) {
    char id[sizeof kXmId - 1] = {};
    const int read = file_callbacks.read(id, sizeof id, file);
    file_callbacks.seek(file, 0, SEEK_SET);
    if (read == static_cast<int>(sizeof id) && std::memcmp(id, kXmId, sizeof id) == 0) return true;
    say("xmp", MessageLevel::Error, "no music: the module is not XM (it does not begin with \"%s\").", kXmId);
    return false;
}

// libxmp starts a module without channels at its first order whatever
// pattern that names, and takes the tempo to start at from its scan of the
// song, which has none for an order naming a pattern the module lacks: from a
// tempo of 0 its mixer never returns. A module without channels has nothing
// to play anyway.
bool has_channels(xmp_context context) {
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    if (info.mod->chn > 0) return true;
    say("xmp", MessageLevel::Error, "no music: the module has no channels.");
    return false;
}

}  // namespace

XmpPlayer::XmpPlayer(AudioOutput& output) : output_(output) {
    file_callbacks = PlayerFileCallbacks{};
    output_rate = 0;
    playing.store(nullptr, std::memory_order_release);
}

void XmpPlayer::set_file_callbacks(const PlayerFileCallbacks& callbacks) {
    file_callbacks = complete(callbacks) ? callbacks : PlayerFileCallbacks{};
}

bool XmpPlayer::start(int mix_rate) {
    close();
    if (!complete(file_callbacks) || !output_.open(mix_rate, mix)) return false;
    output_rate = mix_rate;
    return true;
}

// The show goes on without music when the module does not load, so the
// reason is only said on stderr.
PlayerModule* XmpPlayer::load() {
    if (!complete(file_callbacks)) return nullptr;
    xmp_context context = xmp_create_context();
    if (!context) {
        say("xmp", MessageLevel::Error, "no music: libxmp could not make a player context.");
        return nullptr;
    }
    void* file = file_callbacks.open(nullptr);
    if (!file) {
        say("xmp", MessageLevel::Error, "no music: the module file did not open.");
        xmp_free_context(context);
        return nullptr;
    }
    if (!is_xm(file)) {
        file_callbacks.close(file);
        xmp_free_context(context);
        return nullptr;
    }
    // libxmp closes the file whether or not the load succeeds.
    const xmp_callbacks callbacks{read_through_callbacks, seek_through_callbacks, tell_through_callbacks,
                                  close_through_callbacks};
    const int result = xmp_load_module_from_callbacks(context, file, callbacks);
    if (result != 0) {
        say("xmp", MessageLevel::Error, "no music: libxmp did not load the module (%s).", load_error_text(result));
        xmp_free_context(context);
        return nullptr;
    }
    if (!has_channels(context)) {
        xmp_free_context(context);
        return nullptr;
    }
    auto* module = new XmpModule;
    module->context = context;
    return module;
}

void XmpPlayer::play(PlayerModule* module) {
    auto* ours = dynamic_cast<XmpModule*>(module);
    if (!ours || output_rate == 0) return;
    output_.pause();
    playing.store(nullptr, std::memory_order_release);
    if (xmp_start_player(ours->context, output_rate, 0) != 0) return;
    xmp_set_player(ours->context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
    ours->global_volume.store(kFullVolume, std::memory_order_relaxed);
    playing.store(ours, std::memory_order_release);
    output_.resume();
}

void XmpPlayer::free(PlayerModule* module) {
    if (!module) return;
    auto* ours = dynamic_cast<XmpModule*>(module);
    if (ours && playing.load() == ours) {
        // The mixer finishes its block and starts no other before anything goes.
        output_.pause();
        playing.store(nullptr, std::memory_order_release);
    }
    if (ours) {
        xmp_end_player(ours->context);
        xmp_free_context(ours->context);
    }
    delete module;
}

void XmpPlayer::close() {
    output_.close();
    playing.store(nullptr, std::memory_order_release);
    output_rate = 0;
}

bool player_module_report(PlayerModule* module, PlayerModuleReport& report) {
    auto* ours = dynamic_cast<XmpModule*>(module);
    if (!ours) return false;
    xmp_module_info info;
    xmp_get_module_info(ours->context, &info);
    const xmp_module& loaded = *info.mod;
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
        if (instrument.nsm > 0) report.sample_lengths.push_back(loaded.xxs[instrument.sub[0].sid].len);
    }
    report.position = ours->position.load(std::memory_order_relaxed);
    report.row = ours->row.load(std::memory_order_relaxed);
    report.loops = ours->loops.load(std::memory_order_relaxed);
    return true;
}
