/*
 * Maps PulseAudio sample formats to the recorded ones and back, and turns captured bytes into
 * floats. Both byte orders of a format fold into one recorded format, and native_order turns that
 * into the machine's own order, so convert_chunk can copy samples without swapping bytes.
 */
#include "sample_format.hpp"

#include <cstring>

namespace korvel::voice {

std::string format_name(pa_sample_format_t format) {
    switch (format) {
        case PA_SAMPLE_S16LE:
        case PA_SAMPLE_S16BE: return "I16";
        case PA_SAMPLE_FLOAT32LE:
        case PA_SAMPLE_FLOAT32BE: return "F32";
        case PA_SAMPLE_S32LE:
        case PA_SAMPLE_S32BE: return "I32";
        case PA_SAMPLE_U8: return "U8";
        default: {
            // PulseAudio returns null for a value outside its formats, and a std::string must not
            // be built from null.
            const char* name = pa_sample_format_to_string(format);
            return name ? name : "invalid";
        }
    }
}

std::optional<RecordedFormat> recorded_format(pa_sample_format_t format) {
    switch (format) {
        case PA_SAMPLE_S16LE:
        case PA_SAMPLE_S16BE: return RecordedFormat::I16;
        case PA_SAMPLE_FLOAT32LE:
        case PA_SAMPLE_FLOAT32BE: return RecordedFormat::F32;
        default: return std::nullopt;
    }
}

pa_sample_format_t native_order(RecordedFormat format) {
    switch (format) {
        case RecordedFormat::I16: return PA_SAMPLE_S16NE;
        case RecordedFormat::F32: return PA_SAMPLE_FLOAT32NE;
        case RecordedFormat::U16: break;
    }
    // U16 ends here, as there is no PulseAudio format to ask for.
    return PA_SAMPLE_INVALID;
}

std::size_t bytes_per_sample(RecordedFormat format) { return format == RecordedFormat::F32 ? 4 : 2; }

float from_i16(std::int16_t x) { return static_cast<float>(x) / 32767.0f; }

// 0 gives -1.0 and 65535 gives 1.0; the midpoint lies between 32767 and 32768, so no input gives
// exactly 0.
float from_u16(std::uint16_t x) { return static_cast<float>(x) / 65535.0f * 2.0f - 1.0f; }

namespace {

template <class Sample, class Convert>
void convert_each(std::span<const std::uint8_t> bytes, std::vector<float>& out, Convert convert) {
    // Rounds down: 5 bytes of 16-bit samples give 2 floats and the last byte is dropped.
    const std::size_t count = bytes.size() / sizeof(Sample);
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        Sample x;
        std::memcpy(&x, bytes.data() + i * sizeof(Sample), sizeof(Sample));  // chunks need not be aligned
        out[i] = convert(x);
    }
}

}  // namespace

void convert_chunk(RecordedFormat format, std::span<const std::uint8_t> bytes, std::vector<float>& out) {
    switch (format) {
        case RecordedFormat::I16: convert_each<std::int16_t>(bytes, out, from_i16); break;
        case RecordedFormat::U16: convert_each<std::uint16_t>(bytes, out, from_u16); break;
        // Floats pass unchanged, so values beyond -1.0 to 1.0 are not clipped here.
        case RecordedFormat::F32: convert_each<float>(bytes, out, [](float x) { return x; }); break;
    }
}

}  // namespace korvel::voice
