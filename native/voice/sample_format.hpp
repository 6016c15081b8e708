#pragma once
// The device sample formats the capture knows, their names on the device line, and the
// conversion of each recorded one to floats nominally in -1.0 to 1.0.

#include <pulse/sample.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvel::voice {

// The formats that are recorded; every other one is refused by name.
enum class RecordedFormat { I16, U16, F32 };

// "I16", "F32", "I32", "U8" for their PulseAudio formats of either byte order; any other by
// PulseAudio's own name ("s24le", "alaw", ...).
std::string format_name(pa_sample_format_t format);

// The recorded format of a device format, or none when it is not recorded. PulseAudio has no
// unsigned 16-bit format, so U16 never comes from here.
std::optional<RecordedFormat> recorded_format(pa_sample_format_t format);

// The stream format that delivers `format` in this machine's byte order.
pa_sample_format_t native_order(RecordedFormat format);

std::size_t bytes_per_sample(RecordedFormat format);

// x / 32767, so -32768 lands slightly below -1.0.
float from_i16(std::int16_t x);
// (x / 65535) * 2 - 1.
float from_u16(std::uint16_t x);

// Converts a chunk of native-order bytes of `format` into `out` (replacing its contents); a
// trailing partial sample is ignored.
void convert_chunk(RecordedFormat format, std::span<const std::uint8_t> bytes, std::vector<float>& out);

}  // namespace korvel::voice
