/*
 * Checks the registration at two levels: the text functions against literal strings, and the
 * written files through readers other than the code under test, namely GLib's desktop-entry reader
 * and the gio tool. The tests that write files do so under a TempDir, where handler_in lays out
 * data and config folders like those of a user. The programs they register are small shell
 * scripts, made executable where GLib has to accept the entry.
 */
#include "scheme_registration.hpp"

#include <gio/gdesktopappinfo.h>
#include "korvel/shell/gobject_ptr.hpp"
#include "korvel/shell/testing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace korvel::deep_link;
namespace fs = std::filesystem;

namespace {

using korvel::shell::GCharPtr;
using korvel::shell::GObjectPtr;
using korvel::testkit::TempDir;

// A file that cannot be opened gives an empty string, not a failure, so a missing file shows up in
// the comparison that follows.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary and closes at the end of its statement, so the text is on file before
// a chmod or a reader comes to it.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// The icons and icons_dir stay empty: register_scheme then writes no icon, and the entry has no
// Icon line until a test fills them in.
SchemeHandler handler_in(const fs::path& root, const fs::path& exe) {
    return SchemeHandler{root / "data" / "applications", root / "config" / "mimeapps.list", "io.korvel.test", "Korvel",
                         exe};
}

}  // namespace

TEST(SchemeRegistration, ExecLineQuotesThePath) {
    // The expected values are raw strings and show the text just as it stands in the entry. The
    // inputs are ordinary literals, so "a\\b" is a path with one backslash, which comes out as
    // four.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/korvel", R"("/usr/bin/korvel")"},       {"/opt/my app/korvel", R"("/opt/my app/korvel")"},
        {"/opt/$HOME/korvel", R"("/opt/\\$HOME/korvel")"}, {"/opt/a\"b/korvel", R"("/opt/a\\"b/korvel")"},
        {"/opt/a`b/korvel", R"("/opt/a\\`b/korvel")"},     {"/opt/a\\b/korvel", R"("/opt/a\\\\b/korvel")"},
        {"/opt/100%/korvel", R"("/opt/100%%/korvel")"},
    };
    for (const auto& [path, expected] : cases) {
        auto program = exec_program(path);
        ASSERT_TRUE(program) << path;
        EXPECT_EQ(*program, expected) << path;
    }
    // The two refusals: a line break, which would end the Exec line early, and an empty path.
    EXPECT_FALSE(exec_program("/opt/a\nb/korvel"));
    EXPECT_FALSE(exec_program(""));
}

// GLib's own desktop-entry reader finds the program at exactly the path we wrote.
TEST(SchemeRegistration, TheDesktopReaderFindsTheProgram) {
    TempDir dir;
    // Each folder name holds something that the shell-like parsing of Exec would treat specially
    // if it were left bare, apart from the plain one.
    for (const char* folder : {"plain", "with blank", "a$b", "q\"uote", "back\\slash", "amp&semi;"}) {
        fs::path exe = dir.path / folder / "korvel";
        // GLib returns null for an entry whose Exec program it cannot find, so the script must
        // exist and be executable. That is what lets the null check below prove the quoting.
        write(exe, "#!/bin/sh\n");
        ::chmod(exe.c_str(), 0755);
        auto handler = handler_in(dir.path, exe);
        auto entry = desktop_entry(handler, "korvelspace");
        ASSERT_TRUE(entry) << folder;
        fs::path file = dir.path / "entry.desktop";
        write(file, *entry);
        GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(file.c_str()));
        ASSERT_NE(info, nullptr) << folder << "\n" << *entry;
        // This is the raw value, so the ";" that ends the list is still there. The string is newly
        // allocated and freed by GCharPtr.
        GCharPtr mime_type(g_desktop_app_info_get_string(info.get(), "MimeType"));
        EXPECT_STREQ(mime_type.get(), "x-scheme-handler/korvelspace;");
    }
}

TEST(SchemeRegistration, DefaultHandlerInMimeappsList) {
    const std::string key = "x-scheme-handler/korvelspace";
    const std::string id = "io.korvel.test-korvelspace.desktop";
    // Each pair is the list before and after. They cover an empty list, a missing section, a
    // section without the key, a key with another value, the key in a different section, and a
    // last line without a line break, which gains one.
    const std::pair<std::string, std::string> cases[] = {
        {"", "[Default Applications]\n" + key + "=" + id + "\n"},
        {"[Added Associations]\ntext/plain=ed.desktop;\n",
         "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n" + key + "=" + id + "\n"},
        {"[Default Applications]\ntext/html=web.desktop\n",
         "[Default Applications]\n" + key + "=" + id + "\ntext/html=web.desktop\n"},
        {"[Default Applications]\n" + key + "=other.desktop;\ntext/html=web.desktop\n",
         "[Default Applications]\n" + key + "=" + id + "\ntext/html=web.desktop\n"},
        // The same key in another section is left alone.
        {"[Added Associations]\n" + key + "=other.desktop;\n[Default Applications]\n",
         "[Added Associations]\n" + key + "=other.desktop;\n[Default Applications]\n" + key + "=" + id + "\n"},
        {"[Default Applications]\ntext/html=web.desktop",
         "[Default Applications]\n" + key + "=" + id + "\ntext/html=web.desktop\n"},
    };
    for (const auto& [before, after] : cases) EXPECT_EQ(with_default_handler(before, key, id), after) << before;
    // Already right: unchanged.
    EXPECT_EQ(with_default_handler(cases[0].second, key, id), cases[0].second);
}

TEST(SchemeRegistration, WritesOnlyWhenChangedAndGioSeesTheDefault) {
    TempDir dir;
    fs::path exe = dir.path / "bin dir" / "korvel";
    write(exe, "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    auto handler = handler_in(dir.path, exe);
    // A foreign default is there beforehand, to show that registering keeps it.
    write(handler.mimeapps_list, "[Default Applications]\ntext/html=web.desktop\n");

    auto first = register_scheme(handler, "korvelspace");
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(*first);
    const fs::path entry = handler.applications_dir / "io.korvel.test-korvelspace.desktop";
    EXPECT_NE(read(entry).find("MimeType=x-scheme-handler/korvelspace;\n"), std::string::npos);
    EXPECT_EQ(
        read(handler.mimeapps_list),
        "[Default Applications]\nx-scheme-handler/korvelspace=io.korvel.test-korvelspace.desktop\ntext/html=web.desktop\n");

    // The times back up the returned false with the state on disk: a rewrite would put a new file
    // in place with a time of its own.
    auto entry_time = fs::last_write_time(entry);
    auto list_time = fs::last_write_time(handler.mimeapps_list);
    auto second = register_scheme(handler, "korvelspace");
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
    EXPECT_EQ(fs::last_write_time(entry), entry_time);
    EXPECT_EQ(fs::last_write_time(handler.mimeapps_list), list_time);

    // The desktop's own tool, looking only at these folders, names our entry as the default.
    std::string command = "env -i HOME='" + dir.path.string() + "' XDG_DATA_HOME='" + (dir.path / "data").string() +
                          "' XDG_CONFIG_HOME='" + (dir.path / "config").string() + "' XDG_DATA_DIRS='" +
                          (dir.path / "none").string() + "' XDG_CONFIG_DIRS='" + (dir.path / "none").string() +
                          "' gio mime x-scheme-handler/korvelspace 2>&1";
    // "env -i" drops the caller's environment, and the system folders point to "none", which is
    // not created, so an installed application cannot supply the answer. Error output is merged
    // in, so that it appears in the failure message.
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), out)) text += buffer;
    ::pclose(out);
    // Only the first line names the default; the lines after it list other associations. Its start
    // and end are compared, not the quoted type between them.
    auto first_line = text.substr(0, text.find('\n'));
    EXPECT_TRUE(first_line.starts_with("Default application for ")) << text;
    EXPECT_TRUE(first_line.ends_with(": io.korvel.test-korvelspace.desktop")) << text;
}

TEST(SchemeRegistration, AnUnwritableFolderIsReported) {
    TempDir dir;
    // A plain file where a folder is needed makes create_directories fail even for root, whom
    // permission bits would not stop. The executable need not exist, as registering does not look
    // for it.
    write(dir.path / "data", "a file where the folder should be");
    auto handler = handler_in(dir.path, "/usr/bin/korvel");
    auto result = register_scheme(handler, "korvelspace");
    EXPECT_FALSE(result);
}

// The entry names the application's icon, and every size of it is in the user's icon theme
// under that name; an entry without icons names none.
TEST(SchemeRegistration, InstallsTheIconTheEntryNames) {
    TempDir dir;
    fs::path exe = dir.path / "korvel";
    write(exe, "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    auto handler = handler_in(dir.path, exe);
    // Has to be set by hand, since handler_in leaves it empty and the icon paths would then be
    // relative to the working directory.
    handler.icons_dir = dir.path / "data" / "icons" / "hicolor";
    auto bare = desktop_entry(handler, "korvelspace");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->find("Icon="), std::string::npos);

    // The length 18 counts the zero byte: 12 bytes before it, the zero, and 5 after. Without it
    // the string would end after "sixteen", and the test would not show that zero bytes survive.
    handler.icons = {{16, std::string("\x89PNG sixteen\0bytes", 18)}, {256, "\x89PNG two hundred and fifty-six"}};
    auto registered = register_scheme(handler, "korvelspace");
    ASSERT_TRUE(registered) << registered.error().message;
    EXPECT_EQ(read(dir.path / "data/icons/hicolor/16x16/apps/io.korvel.test.png"), handler.icons[0].png);
    EXPECT_EQ(read(dir.path / "data/icons/hicolor/256x256/apps/io.korvel.test.png"), handler.icons[1].png);
    const fs::path entry = handler.applications_dir / "io.korvel.test-korvelspace.desktop";
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry.c_str()));
    ASSERT_NE(info, nullptr) << read(entry);
    // The icon is borrowed from info and must not be released here. It is a themed icon because
    // the entry gives a name and not an absolute path.
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info.get()));
    ASSERT_TRUE(icon && G_IS_THEMED_ICON(icon)) << read(entry);
    EXPECT_STREQ(g_themed_icon_get_names(G_THEMED_ICON(icon))[0], "io.korvel.test");

    // A changed icon is written again; an unchanged one is not.
    handler.icons[1].png = "\x89PNG redrawn";
    // The entry, the list and the 16 pixel icon are as before, so the true comes from the one
    // redrawn file.
    auto again = register_scheme(handler, "korvelspace");
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again);
    EXPECT_EQ(read(dir.path / "data/icons/hicolor/256x256/apps/io.korvel.test.png"), "\x89PNG redrawn");
    auto unchanged = register_scheme(handler, "korvelspace");
    ASSERT_TRUE(unchanged);
    EXPECT_FALSE(*unchanged);
}
