#pragma once
// Floats as JSON text: each the shortest decimal that reads back as the same 32-bit float, and
// null when it is not finite. A JSON value would widen them to doubles and print about twice the
// digits.

#include <span>
#include <string>

namespace korvel::voice {

void append_float_json(std::string& out, float value);
std::string float_json(float value);
std::string float_array_json(std::span<const float> values);

}  // namespace korvel::voice
