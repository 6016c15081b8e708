#include "sample_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace korvel::voice {

void append_float_json(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    std::array<char, 32> digits;
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), written.ptr);
}

std::string float_json(float value) {
    std::string out;
    append_float_json(out, value);
    return out;
}

std::string float_array_json(std::span<const float> values) {
    std::string out;
    // About ten characters a sample for speech-level audio; growing past it costs little.
    out.reserve(values.size() * 11 + 2);
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        append_float_json(out, values[i]);
    }
    out += ']';
    return out;
}

}  // namespace korvel::voice
