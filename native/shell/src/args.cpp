/*
 * Finds a command's arguments by key in its payload and words the errors about them. The messages
 * use the short command name, worked out once when the reader is made, and describe a bad value by
 * its JSON type and, for scalars, its content.
 */
#include "korvel/shell/args.hpp"

namespace korvel::shell {

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        // dump adds the quotes and escapes itself, so no backticks are put around it.
        case Json::value_t::string: return "string " + value.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

// The result is a view into full_name and lives no longer than that text. A plugin name without a
// bar comes back whole.
std::string_view short_command_name(std::string_view full_name) {
    if (full_name.starts_with("plugin:")) {
        auto bar = full_name.find('|');
        if (bar != std::string_view::npos) return full_name.substr(bar + 1);
    }
    return full_name;
}

ArgReader::ArgReader(const Invoke& call)
    : command_(short_command_name(call.command)), payload_(call.payload), origin_(call.origin) {}

// Has three outcomes: an error for a bytes payload, a null pointer when the key is absent or the
// payload is no object, and otherwise a pointer to the value itself, not a copy. A key given as
// JSON null yields a pointer to that null, so callers must test for both.
Result<const Json*> ArgReader::lookup(std::string_view key) const {
    if (std::holds_alternative<Bytes>(payload_))
        return make_error("command " + command_ + " expected a value for key " + std::string(key) +
                          " but the IPC call used a bytes payload");
    const Json& args = std::get<Json>(payload_);
    if (!args.is_object()) return static_cast<const Json*>(nullptr);
    auto it = args.find(std::string(key));
    if (it == args.end()) return static_cast<const Json*>(nullptr);
    return &*it;
}

Error ArgReader::invalid(std::string_view key, const Error& parser_error) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" + command_ +
                      "`: " + parser_error.message);
}

}  // namespace korvel::shell
