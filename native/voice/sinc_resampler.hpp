#pragma once
// The conversion of a mono recording to 16,000 Hz: a windowed-sinc converter of 256 taps with
// 256-fold oversampling, linear interpolation between adjacent sub-tables, run once over the
// whole recording.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvel::voice {

inline constexpr std::uint32_t kOutputRate = 16000;
inline constexpr int kSincTaps = 256;
inline constexpr int kOversampling = 256;

// 256 sub-tables of 256 taps, normalised to unit gain. Sub-table s holds the kernel for the
// fractional position s / 256 between two input samples.
class SincTable {
public:
    // `cutoff` as a fraction of the input's Nyquist frequency.
    explicit SincTable(double cutoff);
    const float* phase(int sub) const { return taps_.data() + static_cast<std::size_t>(sub) * kSincTaps; }

private:
    std::vector<float> taps_;
};

// 0.95 of the Nyquist frequency, of the output's when downsampling.
double cutoff_for(double ratio);

// How each output sample's two dot products are computed: the vectorised pass, or the plain
// loop it must agree with.
enum class DotProducts { Vectorised, Scalar };

// One pass from input position -128, advancing by sample_rate / 16000 before each output, while
// the position is below N - 257 - ceil(step): ceil((N - 129 - ceil(step)) * 16000 / sample_rate)
// samples when that is positive, none otherwise.
std::vector<float> resample_to_16k(std::span<const float> mono, std::uint32_t sample_rate,
                                   DotProducts dots = DotProducts::Vectorised);

}  // namespace korvel::voice
