// SPDX-License-Identifier: Zlib
#include "backends/windows/waveout_output.h"

#include <algorithm>

#include "platform/messages.h"

namespace {

constexpr WORD kChannels = 2;
constexpr WORD kBytesPerFrame = kChannels * sizeof(std::int16_t);

}  // namespace

WaveOutOutput::~WaveOutOutput() { close(); }

bool WaveOutOutput::open(int rate, MixFunction mix) {
    close();
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = kBytesPerFrame;
    format.nAvgBytesPerSec = format.nSamplesPerSec * kBytesPerFrame;

    block_done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!block_done_) return false;
    const MMRESULT result =
        waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(block_done_), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        say("windows", MessageLevel::Error, "no sound output (waveOutOpen error %u).", result);
        device_ = nullptr;
        CloseHandle(block_done_);
        block_done_ = nullptr;
        return false;
    }

    mix_ = mix;
    resumed_ = false;
    stopping_ = false;
    for (Block& block : blocks_) {
        block.samples.assign(kBlockFrames * kChannels, 0);
        block.header = WAVEHDR{};
        block.header.lpData = reinterpret_cast<LPSTR>(block.samples.data());
        block.header.dwBufferLength = kBlockFrames * kBytesPerFrame;
        waveOutPrepareHeader(device_, &block.header, sizeof block.header);
    }
    // The device plays silence until resume; every block starts queued.
    for (Block& block : blocks_) waveOutWrite(device_, &block.header, sizeof block.header);
    mixer_ = std::thread([this] { run_mixer(); });
    return true;
}

void WaveOutOutput::resume() {
    const std::lock_guard lock(mixing_);
    resumed_ = device_ != nullptr;
}

void WaveOutOutput::pause() {
    const std::lock_guard lock(mixing_);
    resumed_ = false;
}

// The mixer thread is the only one that queues blocks; it is stopped before
// the device is reset and closed, so no block is written to a device that is
// going away and close never waits on a block that will not come back.
void WaveOutOutput::close() {
    if (!device_) return;
    stopping_ = true;
    SetEvent(block_done_);
    mixer_.join();
    waveOutReset(device_);
    for (Block& block : blocks_) waveOutUnprepareHeader(device_, &block.header, sizeof block.header);
    waveOutClose(device_);
    CloseHandle(block_done_);
    device_ = nullptr;
    block_done_ = nullptr;
    resumed_ = false;
    mix_ = nullptr;
}

void WaveOutOutput::run_mixer() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    while (!stopping_) {
        WaitForSingleObject(block_done_, INFINITE);
        // One signal may stand for several played blocks.
        for (Block& block : blocks_) {
            if (stopping_) break;
            if (block.header.dwFlags & WHDR_DONE) fill_and_queue(block);
        }
    }
}

void WaveOutOutput::fill_and_queue(Block& block) {
    {
        const std::lock_guard lock(mixing_);
        if (resumed_) {
            mix_(block.samples.data(), kBlockFrames);
        } else {
            std::fill(block.samples.begin(), block.samples.end(), std::int16_t{0});
        }
    }
    block.header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    waveOutWrite(device_, &block.header, sizeof block.header);
}
