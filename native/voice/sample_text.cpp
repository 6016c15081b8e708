#include "sample_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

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
    // Written in place: the longest float ("-1.17549435e-38") and its comma fit in 16 bytes, so
    // the text never grows while it is written and is cut to its length once.
    constexpr std::size_t kWidest = 16;
    std::string out(values.size() * kWidest + 2, '\0');
    char* at = out.data();
    char* const end = out.data() + out.size();
    *at++ = '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) *at++ = ',';
        if (std::isfinite(values[i])) {
            at = std::to_chars(at, end, values[i]).ptr;
        } else {
            std::memcpy(at, "null", 4);
            at += 4;
        }
    }
    *at++ = ']';
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

}  // namespace korvel::voice
