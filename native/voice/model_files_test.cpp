/*
 * Checks the name and path helpers against tables of inputs and expected results, and the folder
 * listing against real entries in a temporary directory. The tables hold the edge cases: bare
 * separators, dot components, hidden files and names already ending in ".part". The tests share
 * nothing and can run in any order.
 */
#include "model_files.hpp"

#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace korvel;
namespace fs = std::filesystem;

// Both separators count whatever the platform. "..." is an ordinary name, as just "." and ".." are
// special.
TEST(ModelFiles, TheLastComponentOfAName) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"ggml-base.bin", "ggml-base.bin"},
        {"models/ggml-base.bin", "ggml-base.bin"},
        {"/abs/olute/ggml-base.bin", "ggml-base.bin"},
        {"C:\\Users\\me\\ggml-base.bin", "ggml-base.bin"},
        {"mixed\\and/both.bin", "both.bin"},
        {"../../etc/passwd", "passwd"},
        {"trailing/", "trailing"},
        {"dot/.", "dot"},
        {".hidden", ".hidden"},
        {"...", "..."},
        {"..", std::nullopt},
        {"a/..", std::nullopt},
        {"a\\..", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"\\", std::nullopt},
        {"//", std::nullopt},
    };
    for (const auto& [name, last] : cases) EXPECT_EQ(voice::last_path_component(name), last) << name;
}

// The leading dot of ".hidden" does not start an extension, so ".part" is appended there rather
// than put in its place.
TEST(ModelFiles, TheTemporaryNameOfADownload) {
    const std::pair<const char*, const char*> cases[] = {
        {"/m/ggml-base.bin", "/m/ggml-base.part"},
        {"/m/model", "/m/model.part"},
        {"/m/archive.tar.gz", "/m/archive.tar.part"},
        {"/m/.hidden", "/m/.hidden.part"},
        // Its own name: written in place, a broken download would stand under the final name.
        {"/m/model.part", "/m/model.part.part"},
    };
    for (const auto& [target, temporary] : cases) {
        EXPECT_EQ(voice::temporary_download_path(target), fs::path(temporary)) << target;
        EXPECT_NE(voice::temporary_download_path(target), fs::path(target)) << target;
    }
    // Two names share one temporary file.
    EXPECT_EQ(voice::temporary_download_path("/m/model.bin"), voice::temporary_download_path("/m/model"));
}

// "b.BIN" fails on case, "d.bin.part" on its ending and "bin" on the missing dot; the directory
// "folder.bin" passes, since names alone decide.
TEST(ModelFiles, ModelNamesEndInBin) {
    testkit::TempDir dir;
    for (const char* name : {"a.bin", "b.BIN", "c.txt", "d.bin.part", "bin", "\xFF\xFEinvalid.bin"})
        std::ofstream(dir.path / name) << "x";
    fs::create_directories(dir.path / "folder.bin");
    auto names = voice::list_model_names(dir.path);
    // A directory is listed in no specified order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "folder.bin"}));
    EXPECT_TRUE(voice::list_model_names(dir.path / "absent").empty());
    // A regular file cannot be opened as a folder and gives an empty list, like a missing one.
    EXPECT_TRUE(voice::list_model_names(dir.path / "a.bin").empty());
}

TEST(ModelFiles, PathTextReplacesWhatIsNotUtf8) {
    EXPECT_EQ(voice::path_text("/home/me/mod\xC3\xA8les/x.bin"), "/home/me/mod\xC3\xA8les/x.bin");
    // The single byte FF becomes the three bytes EF BF BD, which are U+FFFD in UTF-8.
    EXPECT_EQ(voice::path_text("/home/\xFFme/x.bin"), "/home/\xEF\xBF\xBDme/x.bin");
}
