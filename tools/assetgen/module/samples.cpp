// SPDX-License-Identifier: Zlib
#include "samples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBaseRate = 8363.0;  // playback rate of C-4 with no relative note

// A small fixed generator, so the noise is the same on every machine.
class Noise {
public:
    // A 32-bit xorshift. A nonzero state never becomes zero, so the sequence does not get stuck;
    // results lie between -1 and 1. Each maker starts its own generator from the same seed, so
    // adding a drum does not alter the others.
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x9E3779B9u;
};

// Scales to the 8-bit range with the loudest point at peak (of 127).
std::vector<std::int8_t> to_8bit(const std::vector<double>& wave, double peak) {
    // The tiny floor keeps a silent wave from dividing by zero below.
    double loudest = 1e-9;
    for (double v : wave) loudest = std::max(loudest, std::abs(v));
    std::vector<std::int8_t> out(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i)
        out[i] = static_cast<std::int8_t>(std::clamp(std::lrint(wave[i] / loudest * peak), -128L, 127L));
    return out;
}

// The last few milliseconds fall to zero, so a one-shot ends without a click.
void fade_tail(std::vector<double>& wave, double rate, double seconds) {
    // Capped at the wave's length so a very short wave is not indexed before its start.
    const auto count = std::min(wave.size(), static_cast<std::size_t>(rate * seconds));
    // i counts back from the end: the last sample is multiplied by 0 and the factor rises towards
    // 1 at the start of the fade.
    for (std::size_t i = 0; i < count; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / count;
}

// Metallic ring made of square waves at unrelated pitches (cymbal colour).
double metal(double t) {
    static constexpr double kPitches[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (double pitch : kPitches) sum += std::sin(2 * kPi * pitch * t) >= 0.0 ? 1.0 : -1.0;
    return sum / 6.0;
}

// First-order high-pass over the whole wave.
void high_pass(std::vector<double>& wave, double rate, double cutoff) {
    // For a cutoff of 6000 Hz at 33452 samples a second, alpha comes to about 0.47.
    const double rc = 1.0 / (2 * kPi * cutoff);
    const double alpha = rc / (rc + 1.0 / rate);
    double previous_in = 0.0, previous_out = 0.0;
    for (double& v : wave) {
        const double out = alpha * (previous_out + v - previous_in);
        // The input has to be saved before v is overwritten, as the filter works in place and the
        // next step needs the unfiltered value.
        previous_in = v;
        previous_out = out;
        v = out;
    }
}

// Shared by the hats and the crash; decay is the time in seconds to fall to about 37 percent. The
// noise generator is the caller's and moves on by one step per sample.
std::vector<double> cymbal(double rate, int length, double decay, double cutoff, Noise& noise) {
    std::vector<double> wave(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        wave[static_cast<std::size_t>(i)] = (0.65 * noise.next() + 0.35 * metal(t)) * std::exp(-t / decay);
    }
    high_pass(wave, rate, cutoff);
    // The second pass doubles the slope, removing more of the low end than one first-order filter
    // can.
    high_pass(wave, rate, cutoff);
    // Comes after the filters, since filtering a faded wave could lift its last sample off zero
    // again.
    fade_tail(wave, rate, 0.004);
    return wave;
}

double rate_for(int relative_note) { return kBaseRate * std::pow(2.0, relative_note / 12.0); }

// One cycle of a band-limited sawtooth and pulse, summed from harmonics; the
// weights fall off so the top of the band stays soft.
double saw(double phase, int harmonics, double softness) {
    double sum = 0.0;
    // phase is in radians. Harmonic h has the sawtooth weight 1/h, halved again where h equals
    // softness and falling faster above it.
    for (int h = 1; h <= harmonics; ++h) sum += std::sin(h * phase) / h / (1.0 + std::pow(h / softness, 2));
    return sum;
}

// Fourier series of a pulse that is high for the fraction width of each cycle. The constant term
// is left out, so changing the width does not shift the wave's average level.
double pulse(double phase, double width, int harmonics, double softness) {
    double sum = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        sum += 2.0 / (h * kPi) * std::sin(kPi * h * width) * std::cos(h * (phase - kPi * width)) /
               (1.0 + std::pow(h / softness, 2));
    return sum;
}

}  // namespace

Tuning tuning_for_cycle(int samples_per_cycle) {
    // Pattern note A-4 sounds at 440 Hz: its playback rate must be 440 cycles a second.
    const double semitones = 12.0 * std::log2(440.0 * samples_per_cycle / kBaseRate) - 9.0;
    // For 64 samples a cycle, 12 * log2(28160 / 8363) is 21.02; less the 9 semitones from C-4 to
    // A-4 that is 12.02, so the relative note is 12 and the finetune 2. For 256 samples it is 36
    // and 2.
    const int relative_note = static_cast<int>(std::lrint(semitones));
    // Finetune is in 1/128 of a semitone. Rounding leaves at most half a semitone, so the value
    // stays within 64 either way.
    const int finetune = static_cast<int>(std::clamp(std::lrint((semitones - relative_note) * 128.0), -128L, 127L));
    return {relative_note, finetune};
}

std::vector<std::int8_t> make_kick(int relative_note, int length) {
    const double rate = rate_for(relative_note);
    std::vector<double> wave(static_cast<std::size_t>(length));
    Noise noise;
    double phase = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        const double pitch = 48.0 + 120.0 * std::exp(-t / 0.028);
        // The phase is summed step by step because the pitch falls from 168 Hz towards 48;
        // multiplying the current pitch by t would bend the sweep.
        phase += 2 * kPi * pitch / rate;
        const double body = std::sin(phase) * std::exp(-t / 0.14);
        const double click = noise.next() * std::exp(-t / 0.0015) * 0.5;
        // tanh rounds off the peaks, which thickens the body and keeps the start of the hit, where
        // body and click add up, within bounds.
        wave[static_cast<std::size_t>(i)] = std::tanh(1.8 * (body + click));
    }
    fade_tail(wave, rate, 0.02);
    return to_8bit(wave, 124.0);
}

std::vector<std::int8_t> make_snare(int relative_note, int length) {
    const double rate = rate_for(relative_note);
    std::vector<double> tone(static_cast<std::size_t>(length)), rattle(static_cast<std::size_t>(length));
    Noise noise;
    double phase = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        phase += 2 * kPi * (175.0 + 60.0 * std::exp(-t / 0.01)) / rate;
        tone[static_cast<std::size_t>(i)] = (std::sin(phase) + 0.4 * std::sin(1.87 * phase)) * std::exp(-t / 0.045);
        rattle[static_cast<std::size_t>(i)] = noise.next() * std::exp(-t / 0.075);
    }
    // Only the rattle is filtered; the tone around 175 Hz would mostly vanish if it went through
    // too.
    high_pass(rattle, rate, 1200.0);
    std::vector<double> wave(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = 0.8 * tone[i] + 1.5 * rattle[i];
    fade_tail(wave, rate, 0.01);
    return to_8bit(wave, 122.0);
}

std::vector<std::int8_t> make_hat(int relative_note, int length, double decay) {
    Noise noise;
    return to_8bit(cymbal(rate_for(relative_note), length, decay, 6000.0, noise), 118.0);
}

std::vector<std::int8_t> make_crash_kick(int relative_note, int length) {
    const double rate = rate_for(relative_note);
    Noise noise;
    // The cymbal is filtered before the kick is added, because a 3500 Hz high-pass would take out
    // the 48 Hz body.
    std::vector<double> wave = cymbal(rate, length, 0.22, 3500.0, noise);
    double phase = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        phase += 2 * kPi * (48.0 + 120.0 * std::exp(-t / 0.028)) / rate;
        wave[static_cast<std::size_t>(i)] += 0.9 * std::sin(phase) * std::exp(-t / 0.12);
    }
    // The cymbal has already faded, but the kick added since has not, so the sum needs its own
    // fade.
    fade_tail(wave, rate, 0.03);
    return to_8bit(wave, 122.0);
}

std::vector<std::int8_t> make_bass(int samples_per_cycle, int cycles) {
    // A pulse whose width swings once over the loop, under a soft saw.
    std::vector<double> wave(static_cast<std::size_t>(samples_per_cycle * cycles));
    for (int c = 0; c < cycles; ++c) {
        // The width changes only between cycles, from 0.28 to 0.72, and the sine closes over the
        // loop, so the jump back to the start is no larger a step than the others.
        const double width = 0.5 + 0.22 * std::sin(2 * kPi * c / cycles);
        for (int n = 0; n < samples_per_cycle; ++n) {
            const double phase = 2 * kPi * n / samples_per_cycle;
            wave[static_cast<std::size_t>(c * samples_per_cycle + n)] =
                0.7 * saw(phase, 40, 9.0) + 0.5 * pulse(phase, width, 40, 7.0);
        }
    }
    return to_8bit(wave, 120.0);
}

std::vector<std::int8_t> make_pluck(int samples_per_cycle, int cycles) {
    // Sixteen harmonics stay below the limit of 32 that 64 samples a cycle can carry, so nothing
    // folds back as a false pitch.
    std::vector<double> wave(static_cast<std::size_t>(samples_per_cycle * cycles));
    for (int c = 0; c < cycles; ++c) {
        const double width = 0.3 + 0.12 * std::sin(2 * kPi * c / cycles);
        for (int n = 0; n < samples_per_cycle; ++n)
            wave[static_cast<std::size_t>(c * samples_per_cycle + n)] =
                pulse(2 * kPi * n / samples_per_cycle, width, 16, 8.0);
    }
    return to_8bit(wave, 118.0);
}

std::vector<std::int8_t> make_detuned_saws(int length, const std::vector<int>& cycles, int harmonics, double softness) {
    // Every voice runs a whole number of cycles over the loop, so it joins up.
    std::vector<double> wave(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n) {
        double sum = 0.0;
        // The 1.7 radian offsets keep the voices from all starting in step, which would pile up
        // their edges at the loop start.
        for (std::size_t v = 0; v < cycles.size(); ++v)
            sum += saw(2 * kPi * cycles[v] * n / length + v * 1.7, harmonics, softness);
        wave[static_cast<std::size_t>(n)] = sum;
    }
    return to_8bit(wave, 120.0);
}

// The second saw runs one cycle more than the first, so the two drift apart and meet again exactly
// once per loop. Both counts are whole, so the loop closes; at A-4 that is a beat of about 6.9 Hz.
std::vector<std::int8_t> make_lead(int length, int cycles) {
    std::vector<double> wave(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n) {
        const double phase = 2 * kPi * cycles * n / length;
        const double width = 0.35 + 0.1 * std::sin(2 * kPi * n / length);
        wave[static_cast<std::size_t>(n)] = saw(phase, 18, 7.0) + 0.45 * pulse(phase, width, 18, 7.0) +
                                            0.35 * saw(2 * kPi * (cycles + 1) * n / length + 0.9, 18, 7.0);
    }
    return to_8bit(wave, 120.0);
}

// Each byte is the difference from the sample before, starting from 0, kept modulo 256. For 100
// then -100 it stores 100 and 56; a player adds 100 + 56 = 156, which as a signed byte is -100
// again.
std::vector<std::uint8_t> delta_encode(const std::vector<std::int8_t>& samples) {
    std::vector<std::uint8_t> deltas(samples.size());
    std::int8_t previous = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        deltas[i] = static_cast<std::uint8_t>(samples[i] - previous);
        previous = samples[i];
    }
    return deltas;
}
