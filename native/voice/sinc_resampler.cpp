#include "sinc_resampler.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace korvel::voice {

namespace {

constexpr int kTablePoints = kSincTaps * kOversampling;
constexpr int kHalfTaps = kSincTaps / 2;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// The four-term Blackman-Harris window over the whole table, squared for a deeper stop band.
double squared_window(int x) {
    const double phase = 2.0 * std::numbers::pi * x / kTablePoints;
    const double w = 0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2.0 * phase) -
                     0.01168 * std::cos(3.0 * phase);
    return w * w;
}

struct DotPair {
    float first;
    float second;
};

// The sums of x0[i] * t0[i] and x1[i] * t1[i] over one sub-table.
DotPair dots_scalar(const float* x0, const float* t0, const float* x1, const float* t1) {
    float a = 0.0f, b = 0.0f;
    for (int i = 0; i < kSincTaps; ++i) a += x0[i] * t0[i];
    for (int i = 0; i < kSincTaps; ++i) b += x1[i] * t1[i];
    return {a, b};
}

using Lanes = float __attribute__((vector_size(32)));
constexpr int kLanes = 8;

// Both dot products in one walk over the taps: the two windows are the same or one sample
// apart, so their loads share the cache lines. Inlined into an AVX2 build and a plain one; the
// vectors never cross a call, whose passing would differ between the two builds.
[[gnu::always_inline]] inline DotPair dots_in_lanes(const float* x0, const float* t0, const float* x1,
                                                    const float* t1) {
    Lanes a0{}, a1{}, b0{}, b1{};
    for (int i = 0; i < kSincTaps; i += 2 * kLanes) {
        Lanes x[4], t[4];
        // memcpy: the input windows start anywhere.
        std::memcpy(&x[0], x0 + i, sizeof(Lanes));
        std::memcpy(&x[1], x0 + i + kLanes, sizeof(Lanes));
        std::memcpy(&x[2], x1 + i, sizeof(Lanes));
        std::memcpy(&x[3], x1 + i + kLanes, sizeof(Lanes));
        std::memcpy(&t[0], t0 + i, sizeof(Lanes));
        std::memcpy(&t[1], t0 + i + kLanes, sizeof(Lanes));
        std::memcpy(&t[2], t1 + i, sizeof(Lanes));
        std::memcpy(&t[3], t1 + i + kLanes, sizeof(Lanes));
        a0 += x[0] * t[0];
        a1 += x[1] * t[1];
        b0 += x[2] * t[2];
        b1 += x[3] * t[3];
    }
    const Lanes a = a0 + a1, b = b0 + b1;
    DotPair sums{0.0f, 0.0f};
    for (int i = 0; i < kLanes; ++i) {
        sums.first += a[i];
        sums.second += b[i];
    }
    return sums;
}

[[gnu::target("avx2")]] DotPair dots_avx2(const float* x0, const float* t0, const float* x1, const float* t1) {
    return dots_in_lanes(x0, t0, x1, t1);
}

DotPair dots_plain_lanes(const float* x0, const float* t0, const float* x1, const float* t1) {
    return dots_in_lanes(x0, t0, x1, t1);
}

// Chosen once, at the first resampling. Not an ifunc: its resolver runs while the program is
// still being relocated, before a sanitizer's runtime is up, and crashed the instrumented build.
using DotPass = DotPair (*)(const float*, const float*, const float*, const float*);
DotPass vectorised_pass() {
    static const DotPass pass = __builtin_cpu_supports("avx2") ? dots_avx2 : dots_plain_lanes;
    return pass;
}

// The input seen through the converter's zero history: positions before the first sample read
// as silence.
class PaddedInput {
public:
    explicit PaddedInput(std::span<const float> mono) : mono_(mono) {
        const std::size_t head = std::min<std::size_t>(mono.size(), kSincTaps + kHalfTaps);
        std::copy_n(mono.begin(), head, head_.begin() + kHalfTaps);
    }
    // The window of taps that starts at input position `start` (at least -128).
    const float* window(std::int64_t start) const {
        if (start >= 0) return mono_.data() + start;
        return head_.data() + (start + kHalfTaps);
    }

private:
    std::span<const float> mono_;
    std::array<float, kHalfTaps + kSincTaps + kHalfTaps> head_{};
};

}  // namespace

double cutoff_for(double ratio) { return ratio >= 1.0 ? 0.95 : 0.95 * ratio; }

SincTable::SincTable(double cutoff) : taps_(kTablePoints) {
    std::vector<double> points(kTablePoints);
    double sum = 0.0;
    for (int x = 0; x < kTablePoints; ++x) {
        const double arg = static_cast<double>(x - kTablePoints / 2) * cutoff / kOversampling;
        points[static_cast<std::size_t>(x)] = squared_window(x) * sinc(arg);
        sum += points[static_cast<std::size_t>(x)];
    }
    // Each sub-table takes every 256th point, so each sums to about a 256th of the whole.
    const double gain = sum / kOversampling;
    for (int tap = 0; tap < kSincTaps; ++tap)
        for (int n = 0; n < kOversampling; ++n)
            taps_[static_cast<std::size_t>((kOversampling - n - 1) * kSincTaps + tap)] = static_cast<float>(
                points[static_cast<std::size_t>(kOversampling * tap + n)] / gain);
}

std::vector<float> resample_to_16k(std::span<const float> mono, std::uint32_t sample_rate, DotProducts dots) {
    const double ratio = static_cast<double>(kOutputRate) / sample_rate;
    const double step = 1.0 / ratio;
    const SincTable table(cutoff_for(ratio));
    const PaddedInput input(mono);
    const DotPass pass = dots == DotProducts::Vectorised ? vectorised_pass() : dots_scalar;

    const double end = static_cast<double>(mono.size()) - (kSincTaps + 1) - std::ceil(step);
    std::vector<float> out;
    if (end > -kHalfTaps) out.reserve(static_cast<std::size_t>(std::ceil((end + kHalfTaps) * ratio)) + 1);

    double position = -kHalfTaps;
    while (position < end) {
        position += step;
        const double scaled = position * kOversampling;
        const auto index = static_cast<std::int64_t>(std::floor(scaled));
        // Floor division, so positions before the first sample find their table too.
        const std::int64_t start0 = index >= 0 ? index / kOversampling
                                               : -((-index + kOversampling - 1) / kOversampling);
        const auto sub0 = static_cast<int>(index - start0 * kOversampling);
        const std::int64_t start1 = sub0 + 1 == kOversampling ? start0 + 1 : start0;
        const int sub1 = (sub0 + 1) % kOversampling;
        const auto frac = static_cast<float>(scaled - std::floor(scaled));

        const DotPair p = pass(input.window(start0), table.phase(sub0), input.window(start1), table.phase(sub1));
        out.push_back(p.first + frac * (p.second - p.first));
    }
    return out;
}

}  // namespace korvel::voice
