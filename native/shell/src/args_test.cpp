/*
 * Pins down the exact error texts of ArgReader and which values it accepts for each requested
 * type. Most tests build a small JSON payload, read the key "k" and compare the resulting message,
 * with "ok" standing for success. Others read optional values directly, to tell an absent argument
 * from a wrong one, and the last covers the stricter types for strings and environment maps that
 * go to the system.
 */
#include "korvel/shell/args.hpp"

#include <gtest/gtest.h>

using namespace korvel::shell;

namespace {

// Turns a read into one string, so that successes and failures fit in the same table. The value
// read is dropped: "ok" says only that it was accepted.
template <class T>
std::string read_error(const Json& args, const char* key = "k") {
    Payload payload = args;
    ArgReader reader("cmd", payload);
    auto result = reader.required<T>(key);
    return result ? "ok" : result.error().message;
}

}  // namespace

TEST(ArgReader, RejectionMessagesNameTheKeyAndCommand) {
    struct Case {
        std::string got;
        std::string want;
    };
    // An absent key and a null one give the same message for a required argument. Numbers of the
    // right kind but out of range, such as -1 for u32 or 70000 for u16 (at most 65535), are an
    // invalid value, while 1.5 for u64 is an invalid type. For lists and maps the message
    // describes the offending element but still names the argument's key. In these initializers
    // {"a", 2} makes an array, while {{"A", 1}}, a list of pairs led by strings, makes an object.
    const Case cases[] = {
        {read_error<std::string>(Json::object()), "command cmd missing required key k"},
        {read_error<std::string>(Json{{"k", nullptr}}), "command cmd missing required key k"},
        {read_error<std::string>(Json{{"k", 3}}),
         "invalid args `k` for command `cmd`: invalid type: integer `3`, expected a string"},
        {read_error<std::string>(Json{{"k", true}}),
         "invalid args `k` for command `cmd`: invalid type: boolean `true`, expected a string"},
        {read_error<std::uint32_t>(Json{{"k", -1}}),
         "invalid args `k` for command `cmd`: invalid value: integer `-1`, expected u32"},
        {read_error<std::uint16_t>(Json{{"k", 70000}}),
         "invalid args `k` for command `cmd`: invalid value: integer `70000`, expected u16"},
        {read_error<std::uint64_t>(Json{{"k", 1.5}}),
         "invalid args `k` for command `cmd`: invalid type: floating point `1.5`, expected u64"},
        {read_error<std::vector<std::string>>(Json{{"k", "x"}}),
         "invalid args `k` for command `cmd`: invalid type: string \"x\", expected a sequence"},
        {read_error<std::vector<std::string>>(Json{{"k", {"a", 2}}}),
         "invalid args `k` for command `cmd`: invalid type: integer `2`, expected a string"},
        {read_error<std::map<std::string, std::string>>(Json{{"k", {{"A", 1}}}}),
         "invalid args `k` for command `cmd`: invalid type: integer `1`, expected a string"},
        {read_error<std::vector<float>>(Json{{"k", {1, 2.5, -3}}}), "ok"},
        {read_error<std::string>(Json{{"k", "value"}}), "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ArgReader, OptionalReadsAbsentAndNullAsNotGiven) {
    Payload payload = Json{{"present", 7}, {"null", nullptr}};
    ArgReader reader("cmd", payload);
    // Two layers are unwrapped here: the arrow goes through the Result, which holds an error or an
    // optional, and value() through the optional, which is empty when nothing was given.
    EXPECT_EQ(reader.optional<std::uint64_t>("present")->value(), 7u);
    EXPECT_FALSE(reader.optional<std::uint64_t>("null")->has_value());
    EXPECT_FALSE(reader.optional<std::uint64_t>("absent")->has_value());
    // A value of the wrong type is an error even for an optional argument; it must not pass for
    // one not given.
    auto wrong = reader.optional<std::string>("present");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message,
              "invalid args `present` for command `cmd`: invalid type: integer `7`, expected a string");
}

TEST(ArgReader, BytesPayloadIsRefusedForEveryKey) {
    Payload payload = Bytes{{1, 2, 3}};
    ArgReader reader("write_file", payload);
    // Even an optional key fails here instead of reading as absent, because the payload's kind is
    // checked before the key is sought.
    auto r = reader.optional<std::string>("path");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "command write_file expected a value for key path but the IPC call used a bytes payload");
}

TEST(ArgReader, PluginCommandsAreNamedByTheirCommandPart) {
    EXPECT_EQ(short_command_name("plugin:pty|read"), "read");
    EXPECT_EQ(short_command_name("run_git"), "run_git");
    // Without a bar there is no command part to cut out, so the prefix stays too.
    EXPECT_EQ(short_command_name("plugin:broken"), "plugin:broken");
}

TEST(ArgReader, StringsForTheSystemRefuseANulAndNameTheArgument) {
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold just "a".
    const std::string nul("a\0b", 3);
    const std::string refused =
        "invalid value: a string holding a NUL character, expected a string without NUL characters";
    struct Case {
        std::string got;
        std::string want;
    };
    // The type is checked before the content, so 3 is refused as an integer with the same text as
    // for a plain string. A NUL is also found in the elements of a list. In an environment map an
    // empty value is fine, but an empty name is not, nor is a name with "=" in it. Names and
    // values holding a NUL have separate messages, and only the one about the value quotes the
    // name.
    const Case cases[] = {
        {read_error<SystemString>(Json{{"k", "/home/u/.ssh"}}), "ok"},
        {read_error<SystemString>(Json{{"k", nul}}), "invalid args `k` for command `cmd`: " + refused},
        {read_error<SystemString>(Json{{"k", 3}}),
         "invalid args `k` for command `cmd`: invalid type: integer `3`, expected a string"},
        {read_error<std::vector<SystemString>>(Json{{"k", {"a", nul}}}),
         "invalid args `k` for command `cmd`: " + refused},
        {read_error<std::vector<SystemString>>(Json{{"k", {"a", "b"}}}), "ok"},
        {read_error<EnvironmentMap>(Json{{"k", {{"A", "1"}, {"B", ""}}}}), "ok"},
        {read_error<EnvironmentMap>(Json{{"k", {{"A=B", "1"}}}}),
         "invalid args `k` for command `cmd`: invalid value: the environment variable name \"A=B\" holds \"=\", expected a "
         "map of environment variables"},
        {read_error<EnvironmentMap>(Json{{"k", {{"", "1"}}}}),
         "invalid args `k` for command `cmd`: invalid value: an environment variable name is empty, expected a map of "
         "environment variables"},
        {read_error<EnvironmentMap>(Json{{"k", {{nul, "1"}}}}),
         "invalid args `k` for command `cmd`: invalid value: an environment variable name holds a NUL character, expected "
         "a map of environment variables"},
        {read_error<EnvironmentMap>(Json{{"k", {{"A", nul}}}}),
         "invalid args `k` for command `cmd`: invalid value: the value of the environment variable \"A\" holds a NUL "
         "character, expected a map of environment variables"},
        // Text that the system never reads as a C string keeps its NUL.
        {read_error<std::string>(Json{{"k", nul}}), "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    // Optional reads apply the same NUL check: the bad string is an error, while a key that is not
    // there still reads as not given.
    Payload payload = Json{{"k", nul}};
    ArgReader reader("cmd", payload);
    EXPECT_FALSE(reader.optional<SystemString>("k"));
    EXPECT_FALSE(reader.optional<SystemString>("absent")->has_value());
}
