/*
 * Checks the conversion of mono float samples to 16 kHz by measuring what comes out, and the sinc
 * table behind it by summing its taps. Signals are built in memory as silence, a constant, sine
 * tones or seeded noise, passed through resample_to_16k, then judged by length, by level in
 * decibels, or sample by sample against the scalar pass. Level tests share tone and middle_rms,
 * and each test stands alone, in any order.
 */
#include "sinc_resampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace korvel::voice {
namespace {

std::vector<float> tone(double hz, std::uint32_t rate, std::size_t n, float amplitude = 0.5f) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

// The RMS of the middle of a signal, away from the converter's ramp-in and its last context.
double middle_rms(const std::vector<float>& x) {
    // Drops an eighth at each end: 15956 samples leave indices 1994 to 13961. An empty signal
    // would give 0/0, a NaN that fails the level checks.
    const std::size_t from = x.size() / 8, to = x.size() - x.size() / 8;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(SincResampler, OutputLengthFollowsTheSinglePassRule) {
    struct Case {
        std::size_t n;
        std::uint32_t rate;
        std::size_t expected;
    };
    // The count is (n - 129 - ceil(step)) / step, rounded up, with step = rate / 16000. For 133
    // samples at 48000 Hz that is (133 - 132) / 3 = 0.33, so 1.
    const Case cases[] = {
        {48000, 48000, 15956},  // step 3
        {44100, 44100, 15953},  // step 2.75625, ceil 3
        {132, 48000, 0},        // at most 129 + ceil(step) samples: nothing
        {133, 48000, 1},       {1, 48000, 0},
        {0, 48000, 0},         {96000, 96000, 15978},  // step 6: (96000 - 135) / 6 = 15977.5
        {8000, 8000, 15740},                           // upsampling, step 0.5: (8000 - 130) * 2
        {22050, 22050, 15905},                         // step 1.378125, ceil 2
    };
    for (const auto& c : cases) {
        std::vector<float> silence(c.n, 0.0f);
        EXPECT_EQ(resample_to_16k(silence, c.rate).size(), c.expected) << c.n << " samples at " << c.rate << " Hz";
    }
}

TEST(SincResampler, KeepsUnitGainForSpeechFrequencies) {
    for (std::uint32_t rate : {48000u, 44100u, 22050u, 8000u}) {
        for (double hz : {0.0, 300.0, 1000.0, 3000.0}) {
            // A 0 Hz sine is all zeros and has no level in decibels, so a constant stands in; its
            // RMS is its own value, 0.25.
            auto input = hz == 0.0 ? std::vector<float>(rate, 0.25f) : tone(hz, rate, rate);
            const double expected = hz == 0.0 ? 0.25 : 0.5 / std::sqrt(2.0);
            const double gain_db = 20.0 * std::log10(middle_rms(resample_to_16k(input, rate)) / expected);
            EXPECT_NEAR(gain_db, 0.0, 0.01) << hz << " Hz at " << rate << " Hz";
        }
    }
}

TEST(SincResampler, RejectsWhatTheOutputRateCannotHold) {
    for (std::uint32_t rate : {48000u, 44100u}) {
        // Just past the transition band, and then at the float pass's own noise floor.
        for (auto [hz, floor_db] :
             {std::pair{8600.0, -70.0}, {10000.0, -120.0}, {15000.0, -120.0}, {20000.0, -120.0}}) {
            const double in = 0.5 / std::sqrt(2.0);
            // A tone above 8000 Hz that leaks through folds back below it, 10000 Hz to 6000 Hz, so
            // the RMS still catches it.
            const double db = 20.0 * std::log10(middle_rms(resample_to_16k(tone(hz, rate, rate), rate)) / in);
            EXPECT_LT(db, floor_db) << hz << " Hz at " << rate << " Hz";
        }
    }
}

TEST(SincResampler, VectorisedPassEqualsTheScalarReference) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (std::uint32_t rate : {48000u, 44100u, 32000u, 8000u}) {
        std::vector<float> input(rate / 2);
        for (auto& x : input) x = noise(random);
        const auto fast = resample_to_16k(input, rate, DotProducts::Vectorised);
        const auto reference = resample_to_16k(input, rate, DotProducts::Scalar);
        // Stops the test on a mismatch, since the loop below indexes both by one length.
        ASSERT_EQ(fast.size(), reference.size());
        float worst = 0.0f;
        for (std::size_t i = 0; i < fast.size(); ++i) worst = std::max(worst, std::abs(fast[i] - reference[i]));
        // Two sums of 256 products of magnitude below 1, added in another order.
        EXPECT_LT(worst, 2e-6f) << rate << " Hz";
    }
}

TEST(SincTable, EverySubTableHasUnitGain) {
    for (double cutoff : {0.95, 0.95 / 3.0}) {
        SincTable table(cutoff);
        for (int sub = 0; sub < kOversampling; sub += 17) {
            double sum = 0.0;
            // The sum of the taps is the gain for a constant input.
            for (int tap = 0; tap < kSincTaps; ++tap) sum += table.phase(sub)[tap];
            EXPECT_NEAR(sum, 1.0, 1e-4) << "sub-table " << sub << " cutoff " << cutoff;
        }
    }
}

}  // namespace
}  // namespace korvel::voice
