#pragma once
// Reads a call's arguments one key at a time, with the bridge's own rejection messages.

#include "korvel/shell/invoke.hpp"
#include "korvel/shell/result.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvel::shell {

// How a value that is not what was asked for is described ("string \"x\"", "integer `3`").
std::string describe_json(const Json& value);

template <class T>
struct JsonDecoder;

template <>
struct JsonDecoder<Json> {
    static Result<Json> decode(const Json& v) { return v; }
};

template <>
struct JsonDecoder<std::string> {
    static Result<std::string> decode(const Json& v) {
        if (!v.is_string()) return make_error("invalid type: " + describe_json(v) + ", expected a string");
        return v.get<std::string>();
    }
};

template <>
struct JsonDecoder<bool> {
    static Result<bool> decode(const Json& v) {
        if (!v.is_boolean()) return make_error("invalid type: " + describe_json(v) + ", expected a boolean");
        return v.get<bool>();
    }
};

template <class T>
constexpr const char* integer_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    else return "i64";
}

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct JsonDecoder<T> {
    static Result<T> decode(const Json& v) {
        const std::string expected = integer_name<T>();
        if (v.is_number_unsigned()) {
            auto n = v.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return make_error("invalid value: " + describe_json(v) + ", expected " + expected);
            return static_cast<T>(n);
        }
        if (v.is_number_integer()) {
            auto n = v.get<std::int64_t>();
            if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                return make_error("invalid value: " + describe_json(v) + ", expected " + expected);
            return static_cast<T>(n);
        }
        return make_error("invalid type: " + describe_json(v) + ", expected " + expected);
    }
};

template <>
struct JsonDecoder<double> {
    static Result<double> decode(const Json& v) {
        if (!v.is_number()) return make_error("invalid type: " + describe_json(v) + ", expected f64");
        return v.get<double>();
    }
};

template <>
struct JsonDecoder<float> {
    static Result<float> decode(const Json& v) {
        if (!v.is_number()) return make_error("invalid type: " + describe_json(v) + ", expected f32");
        return v.get<float>();
    }
};

template <class T>
struct JsonDecoder<std::vector<T>> {
    static Result<std::vector<T>> decode(const Json& v) {
        if (!v.is_array()) return make_error("invalid type: " + describe_json(v) + ", expected a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) {
            auto decoded = JsonDecoder<T>::decode(item);
            if (!decoded) return decoded.error();
            out.push_back(std::move(decoded).value());
        }
        return out;
    }
};

template <class T>
struct JsonDecoder<std::map<std::string, T>> {
    static Result<std::map<std::string, T>> decode(const Json& v) {
        if (!v.is_object()) return make_error("invalid type: " + describe_json(v) + ", expected a map");
        std::map<std::string, T> out;
        for (const auto& [key, item] : v.items()) {
            auto decoded = JsonDecoder<T>::decode(item);
            if (!decoded) return decoded.error();
            out.emplace(key, std::move(decoded).value());
        }
        return out;
    }
};

// Reads arguments from one call. Each read that fails carries the message that the
// page receives, so a command can return it unchanged.
class ArgReader {
public:
    ArgReader(std::string command, const Payload& payload) : command_(std::move(command)), payload_(payload) {}
    explicit ArgReader(const Invoke& call);

    template <class T>
    Result<T> required(std::string_view key) const {
        auto raw = lookup(key);
        if (!raw) return raw.error();
        if (*raw == nullptr || (*raw)->is_null()) return make_error("command " + command_ + " missing required key " + std::string(key));
        auto decoded = JsonDecoder<T>::decode(**raw);
        if (!decoded) return invalid(key, decoded.error());
        return decoded;
    }

    // Absent and null both read as "not given".
    template <class T>
    Result<std::optional<T>> optional(std::string_view key) const {
        auto raw = lookup(key);
        if (!raw) return raw.error();
        if (*raw == nullptr || (*raw)->is_null()) return std::optional<T>{};
        auto decoded = JsonDecoder<T>::decode(**raw);
        if (!decoded) return invalid(key, decoded.error());
        return std::optional<T>{std::move(decoded).value()};
    }

    const std::string& command() const { return command_; }

private:
    // nullptr when the key is absent; an error when the payload is raw bytes.
    Result<const Json*> lookup(std::string_view key) const;
    Error invalid(std::string_view key, const Error& parser_error) const;

    std::string command_;
    const Payload& payload_;
};

// The command part of "plugin:NAME|COMMAND", or the whole name of a host command.
std::string_view short_command_name(std::string_view full_name);

}  // namespace korvel::shell
