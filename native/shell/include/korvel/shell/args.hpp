#pragma once
// Reads a call's arguments one key at a time, with the bridge's own rejection messages.

#include "korvel/shell/c_strings.hpp"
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

// Tags for strings the system reads as C strings (see c_strings.hpp). They decode to plain
// strings and refuse a NUL, so a command never checks one string while the system acts on a
// shorter one. Every path, program, argument and environment entry is read through them.
struct SystemString {};    // decodes to std::string
struct EnvironmentMap {};  // decodes to std::map<std::string, std::string> of valid entries

// What reading a `T` yields: the tags above stand for plain types.
template <class T>
struct Decoded {
    using type = T;
};
template <>
struct Decoded<SystemString> {
    using type = std::string;
};
template <>
struct Decoded<EnvironmentMap> {
    using type = std::map<std::string, std::string>;
};
template <class T>
struct Decoded<std::vector<T>> {
    using type = std::vector<typename Decoded<T>::type>;
};
template <class T>
struct Decoded<std::map<std::string, T>> {
    using type = std::map<std::string, typename Decoded<T>::type>;
};
template <class T>
using decoded_t = typename Decoded<T>::type;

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
struct JsonDecoder<SystemString> {
    static Result<std::string> decode(const Json& v) {
        auto text = JsonDecoder<std::string>::decode(v);
        if (text && holds_nul(*text))
            return make_error(
                "invalid value: a string holding a NUL character, expected a string without NUL characters");
        return text;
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
    static Result<std::vector<decoded_t<T>>> decode(const Json& v) {
        if (!v.is_array()) return make_error("invalid type: " + describe_json(v) + ", expected a sequence");
        std::vector<decoded_t<T>> out;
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
    static Result<std::map<std::string, decoded_t<T>>> decode(const Json& v) {
        if (!v.is_object()) return make_error("invalid type: " + describe_json(v) + ", expected a map");
        std::map<std::string, decoded_t<T>> out;
        for (const auto& [key, item] : v.items()) {
            auto decoded = JsonDecoder<T>::decode(item);
            if (!decoded) return decoded.error();
            out.emplace(key, std::move(decoded).value());
        }
        return out;
    }
};

template <>
struct JsonDecoder<EnvironmentMap> {
    static Result<std::map<std::string, std::string>> decode(const Json& v) {
        auto entries = JsonDecoder<std::map<std::string, std::string>>::decode(v);
        if (!entries) return entries;
        for (const auto& [name, value] : *entries)
            if (auto fault = environment_entry_fault(name, value))
                return make_error("invalid value: " + *fault + ", expected a map of environment variables");
        return entries;
    }
};

// Reads arguments from one call. Each read that fails carries the message that the
// page receives, so a command can return it unchanged.
class ArgReader {
public:
    ArgReader(std::string command, const Payload& payload, CallOrigin origin = {})
        : command_(std::move(command)), payload_(payload), origin_(std::move(origin)) {}
    explicit ArgReader(const Invoke& call);

    template <class T>
    Result<decoded_t<T>> required(std::string_view key) const {
        auto raw = lookup(key);
        if (!raw) return raw.error();
        if (*raw == nullptr || (*raw)->is_null())
            return make_error("command " + command_ + " missing required key " + std::string(key));
        auto decoded = JsonDecoder<T>::decode(**raw);
        if (!decoded) return invalid(key, decoded.error());
        return decoded;
    }

    // Absent and null both read as "not given".
    template <class T>
    Result<std::optional<decoded_t<T>>> optional(std::string_view key) const {
        auto raw = lookup(key);
        if (!raw) return raw.error();
        if (*raw == nullptr || (*raw)->is_null()) return std::optional<decoded_t<T>>{};
        auto decoded = JsonDecoder<T>::decode(**raw);
        if (!decoded) return invalid(key, decoded.error());
        return std::optional<decoded_t<T>>{std::move(decoded).value()};
    }

    const std::string& command() const { return command_; }
    // Who made the call: the window whose page asked.
    const CallOrigin& origin() const { return origin_; }

private:
    // nullptr when the key is absent; an error when the payload is raw bytes.
    Result<const Json*> lookup(std::string_view key) const;
    Error invalid(std::string_view key, const Error& parser_error) const;

    std::string command_;
    const Payload& payload_;
    CallOrigin origin_;
};

// The command part of "plugin:NAME|COMMAND", or the whole name of a host command.
std::string_view short_command_name(std::string_view full_name);

}  // namespace korvel::shell
