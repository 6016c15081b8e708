/*
 * Checks which CSS colours are accepted and how a colour survives in its file, inside a temporary
 * folder.
 */
#include "remembered_background.hpp"

#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace korvel::shell;
namespace fs = std::filesystem;

TEST(RememberedBackground, OnlyOpaqueColoursCount) {
    // A null second entry means the colour must be refused, be it translucent, incomplete or
    // followed by more text.
    const std::pair<const char*, const char*> cases[] = {
        {"rgb(10, 10, 15)", "#0a0a0f"},
        {"rgb(246, 245, 244)", "#f6f5f4"},
        {"rgba(13, 17, 23, 1)", "#0d1117"},
        {"#0A0A0F", "#0a0a0f"},
        {"#fff", "#ffffff"},
        {"rgba(0, 0, 0, 0)", nullptr},
        {"rgba(10, 10, 15, 0.5)", nullptr},
        {"transparent", nullptr},
        {"", nullptr},
        {"var(--qx-bg)", nullptr},
        {"rgb(10, 10)", nullptr},
        {"#0a0a0f; background: red", nullptr},
    };
    for (const auto& [css, hex] : cases) {
        auto colour = opaque_hex_colour(css);
        if (hex) {
            EXPECT_EQ(colour.value_or("none"), hex) << css;
        } else {
            EXPECT_FALSE(colour) << css << " -> " << *colour;
        }
    }
}

TEST(RememberedBackground, KeptBetweenStartsAndWrittenOnlyWhenItChanges) {
    korvel::testkit::TempDir dir;
    // The data folder does not exist yet, so the first write has to create it.
    const fs::path file = dir.path / "data" / "window-background";
    EXPECT_FALSE(read_remembered_background(file));
    ASSERT_TRUE(remember_background(file, "#123456"));
    EXPECT_EQ(read_remembered_background(file).value_or(""), "#123456");

    const auto written = fs::last_write_time(file);
    // Set back an hour so that a rewrite shows whatever the resolution of file times. The value is
    // read back since the file system may round it.
    fs::last_write_time(file, written - std::chrono::hours(1));
    const auto backdated = fs::last_write_time(file);
    ASSERT_TRUE(remember_background(file, "#123456"));
    EXPECT_EQ(fs::last_write_time(file), backdated);
    ASSERT_TRUE(remember_background(file, "#fdf6e3"));
    EXPECT_EQ(read_remembered_background(file).value_or(""), "#fdf6e3");

    for (const char* damaged :
         {"", "#12345", "rgb(1, 2, 3)\n", "#12345g\n", "#123456 plus more\n", "\x01\x02\x03\x04\x05\x06\x07"}) {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the read. #12345g has the right length and fails only as a colour.
        std::ofstream(file, std::ios::trunc) << damaged;
        EXPECT_FALSE(read_remembered_background(file)) << damaged;
    }
}
