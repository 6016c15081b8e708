/*
 * Checks child_environment through tables of a base, the changes to it and the exact list
 * expected, so order counts as much as content. Further tests cover a null base and names or
 * values that cannot form an entry, each with its error message.
 */
#include "korvel/shell/child_environment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvel::shell;

namespace {

// Takes the base by value so that it can add the closing null pointer that child_environment stops
// at.
Result<std::vector<std::string>> built(std::vector<const char*> base, const EnvironmentChanges& changes) {
    base.push_back(nullptr);
    return child_environment(base.data(), changes);
}

}  // namespace

TEST(ChildEnvironment, TheBaseWithTheChangesMade) {
    struct Case {
        const char* what;
        std::vector<const char*> base;
        EnvironmentChanges changes;
        std::vector<std::string> expected;
    };
    // In the changes, the first list holds the removed names and the second the pairs to set.
    // Removal applies to the base alone: LINES is dropped from the front and then set again, so it
    // ends up behind A. In the case-sensitive row, removing "path" leaves PATH alone, and "Path"
    // is added as a second variable.
    const Case cases[] = {
        {"no changes: the base as it stands, in its order", {"B=2", "A=1", "C=3"}, {}, {"B=2", "A=1", "C=3"}},
        {"an entry without '=' names nothing", {"A=1", "BROKEN", "B=2"}, {}, {"A=1", "B=2"}},
        {"a repeated name keeps its first value", {"A=first", "B=2", "A=second"}, {}, {"A=first", "B=2"}},
        {"values may hold '=' or be empty", {"X=a=b", "E="}, {}, {"X=a=b", "E="}},
        {"removed names go, every copy of them",
         {"A=1", "COLUMNS=80", "B=2", "COLUMNS=90"},
         {{"COLUMNS"}, {}},
         {"A=1", "B=2"}},
        {"a set name replaces the base's where it stands",
         {"A=1", "B=2", "C=3"},
         {{}, {{"B", "two"}}},
         {"A=1", "B=two", "C=3"}},
        {"a new name is added at the end", {"A=1"}, {{}, {{"Z", "26"}, {"M", "13"}}}, {"A=1", "Z=26", "M=13"}},
        {"the later of two sets wins, in the first one's place",
         {"A=1"},
         {{}, {{"K", "first"}, {"B", "b"}, {"K", "second"}}},
         {"A=1", "K=second", "B=b"}},
        {"a removed name may be set again", {"LINES=24", "A=1"}, {{"LINES"}, {{"LINES", "50"}}}, {"A=1", "LINES=50"}},
        {"names are case-sensitive", {"PATH=/bin"}, {{"path"}, {{"Path", "/opt"}}}, {"PATH=/bin", "Path=/opt"}},
        {"an empty value is a value", {"A=1"}, {{}, {{"A", ""}}}, {"A="}},
    };
    for (const auto& c : cases) {
        auto environment = built(c.base, c.changes);
        ASSERT_TRUE(environment) << c.what << ": " << environment.error().message;
        EXPECT_EQ(*environment, c.expected) << c.what;
    }
}

TEST(ChildEnvironment, NoBaseAtAll) {
    // Removing a name that is not there is no error, so only the set entry remains.
    auto environment = child_environment(nullptr, EnvironmentChanges{{"A"}, {{"B", "2"}}});
    ASSERT_TRUE(environment);
    EXPECT_EQ(*environment, std::vector<std::string>{"B=2"});
}

TEST(ChildEnvironment, WhatCannotBeAnEntryBuildsNothing) {
    struct Case {
        std::string name;
        std::string value;
        std::string reason;
    };
    // The strings with a NUL are built from character lists, because a plain literal would be cut
    // off at the NUL.
    const Case cases[] = {
        {"", "x", "an environment variable name is empty"},
        {"A=B", "x", "the environment variable name \"A=B\" holds \"=\""},
        {std::string{'A', '\0', 'B'}, "x", "an environment variable name holds a NUL character"},
        {"A", std::string{'1', '\0', '2'}, "the value of the environment variable \"A\" holds a NUL character"},
    };
    for (const auto& c : cases) {
        // A valid pair comes before the faulty one and the base is valid too, so the refusal shows
        // that one bad entry rejects the whole environment.
        auto environment = built({"HOME=/home/u"}, EnvironmentChanges{{}, {{"OK", "1"}, {c.name, c.value}}});
        ASSERT_FALSE(environment) << c.reason;
        EXPECT_EQ(environment.error().message, c.reason);
    }
}
