// Unpacking and switching in update packages made by Python's tarfile, including the hostile
// entries it will happily write.
#include "package_install.hpp"
#include "korvel/shell/temp_home.hpp"
#include "updater_plugin.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvel::updater {
namespace {

namespace fs = std::filesystem;
using testkit::TempHome;

// A tar.gz whose entries are made by `entries`, Python lines using `add(name, text)`,
// `link(name, target)`, `hard(name, target)` and `folder(name)` on the open archive (`add` and
// `folder` take `mode=` too; 0755 unless told).
std::string make_package(const TempHome& dir, const std::string& entries) {
    // The script and the archive both land in the root of the temp home, so a test that compares
    // that root before and after has to delete them first, as the refusal test below does.
    const fs::path script = dir.root() / "make.py";
    const fs::path out = dir.root() / "package.tar.gz";
    // In `entry` the keyword loop runs after the defaults, so `mode=0o777` replaces 0o755. `add`
    // has to give `size`, since addfile copies just that many bytes from the stream into the
    // archive. TarInfo takes names and link targets as they are, which is how "../x" gets into an
    // entry.
    TempHome::write(script,
                    "import io, tarfile, sys\n"
                    "t = tarfile.open(sys.argv[1], 'w:gz')\n"
                    "def entry(name, kind, **kw):\n"
                    "    i = tarfile.TarInfo(name); i.type = kind; i.mode = 0o755\n"
                    "    for k, v in kw.items(): setattr(i, k, v)\n"
                    "    return i\n"
                    "def add(name, text, **kw):\n"
                    "    data = text.encode(); i = entry(name, tarfile.REGTYPE, size=len(data), **kw)\n"
                    "    t.addfile(i, io.BytesIO(data))\n"
                    "def link(name, target): t.addfile(entry(name, tarfile.SYMTYPE, linkname=target))\n"
                    "def hard(name, target): t.addfile(entry(name, tarfile.LNKTYPE, linkname=target))\n"
                    "def folder(name, **kw): t.addfile(entry(name, tarfile.DIRTYPE, **kw))\n" +
                        entries + "\nt.close()\n");
    // Single quotes keep a path with blanks one argument. A Python error gives a nonzero exit
    // status and so throws here, before a half-written archive can reach a test.
    const std::string command = "python3 '" + script.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not make the package");
    return TempHome::read(out);
}

// Every file under `folder` with its content, to compare a folder before and after.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // A map compares by name and content, so the order in which the iterator visits the folder
    // does not matter.
    std::map<std::string, std::string> files;
    // By default the iterator does not walk into links to folders, so what lies behind such a link
    // is not listed under the link's name.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const auto name = fs::relative(e.path(), folder).string();
        // The link test has to come first: is_regular_file follows links, so a link to a file
        // would otherwise be recorded with its target's content. A link "lib/self" is stored as
        // "-> ../korvel" and a folder as "/". Permissions are not recorded, so a test that cares
        // about them compares them itself.
        files[name] = e.is_symlink()        ? "-> " + fs::read_symlink(e.path()).string()
                      : e.is_regular_file() ? TempHome::read(e.path())
                                            : "/";
    }
    return files;
}

TEST(PackageInstall, SwitchesInTheNewFolderAndKeepsTheOldBesideIt) {
    TempHome dir;
    const fs::path install = dir.root() / "app";
    TempHome::write(install / "korvel", "old binary");
    const std::string package = make_package(dir,
                                             "add('korvel', 'new binary')\nfolder('lib')\nadd('lib/data.txt', 'data')\n"
                                             "link('lib/self', '../korvel')");

    auto installed = install_package(install, package, "korvel");
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(TempHome::read(install / "korvel"), "new binary");
    EXPECT_EQ(TempHome::read(install / "lib/data.txt"), "data");
    // After the switch the staging path holds the replaced install, so one name serves for both
    // the folder being made ready and the one kept.
    EXPECT_EQ(TempHome::read(staging_folder(install) / "korvel"), "old binary");

    // The plugin makes this call in `initialize`, at the start that follows an update. Here it
    // follows at once, and must take away the old folder without touching the new one.
    remove_previous_install(install);
    EXPECT_FALSE(fs::exists(staging_folder(install)));
    EXPECT_EQ(TempHome::read(install / "korvel"), "new binary");
}

// A folder the program's own packages filled: its top folder, folders and links that stay
// inside (also a link to a link) are unpacked, and the install folder keeps its own mode.
TEST(PackageInstall, AnInstallFolderOfItsOwnIsReplacedWithLinksThatStayInside) {
    TempHome dir;
    const fs::path install = dir.root() / "app";
    TempHome::write(install / "korvel", "old binary");
    TempHome::write(install / "lib/old.txt", "old");
    // The old folder and the package's own "." entry both say 0700, so the 0755 expected at the
    // end can have come from neither of them.
    fs::permissions(install, fs::perms(0700));
    const std::string package = make_package(dir,
                                             "folder('.', mode=0o700)\nadd('./korvel', 'new binary')\n"
                                             "folder('lib')\nadd('lib/data.txt', 'data')\n"
                                             "link('current', 'lib')\nlink('again', 'current')\n"
                                             "link('lib/up', '../lib/./data.txt')");
    auto installed = install_package(install, package, "korvel");
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    // Two links are followed here: "again" leads to "current", and that to "lib", so the file read
    // is lib/data.txt.
    EXPECT_EQ(TempHome::read(install / "again/data.txt"), "data");
    // Seen from lib, "../lib/./data.txt" goes up to the top folder and back down, so a ".." in a
    // link is accepted as long as the path does not leave the top.
    EXPECT_EQ(TempHome::read(install / "lib/up"), "data");
    EXPECT_EQ(fs::status(install).permissions() & fs::perms::all, fs::perms(0755));
}

TEST(PackageInstall, RefusedPackagesLeaveTheInstallAndEverythingOutsideUnchanged) {
    // One refusal: `entries` are Python lines for make_package, where "@ROOT@" stands for the temp
    // home's path, and an empty string means the package is no archive at all. `error` is a part
    // of the expected message.
    struct Case {
        const char* name;
        std::string entries;
        const char* error;
        // This and the next field have defaults, so a row that needs neither can end after
        // `error`.
        UnpackLimits limits = {};
        const char* beside_program = nullptr;  // another file in the install folder
    };
    // One such entry fits in the 6000 bytes of the size case, but two make 8192, so the limit has
    // to be summed over the entries and not applied to each alone.
    const std::string big(4096, 'x');
    // In the link chain, "l1/l1/../outside.txt" read as text is "l1/outside.txt", which is inside.
    // Followed on disk, l1 is the top folder itself, l1/l1 is again the top folder, and ".." then
    // leads to its parent, where outside.txt lies. The chain is given in both orders, so the
    // refusal cannot depend on the first link being there already.
    const Case cases[] = {
        {"dot-dot entry", "add('korvel', 'new')\nadd('../x', 'escaped')", "outside its folder"},
        {"nested dot-dot entry", "add('korvel', 'new')\nadd('lib/../../x', 'escaped')", "outside its folder"},
        {"absolute entry", "add('korvel', 'new')\nadd('@ROOT@/x', 'escaped')", "outside its folder"},
        {"link leading out", "add('korvel', 'new')\nlink('lib', '../..')\nadd('lib/x', 'escaped')",
         "link leading outside"},
        {"absolute link", "add('korvel', 'new')\nlink('x', '@ROOT@/x')", "link leading outside"},
        {"hard link", "add('korvel', 'new')\nhard('x', '@ROOT@/outside.txt')", "hard link"},
        {"no program", "add('other', 'new')", "holds no korvel"},
        {"not an archive", "", "not a tar.gz"},
        // Each link's text stays inside; read through the first, the second leads out.
        {"link chain", "add('korvel', 'new')\nlink('l1', '.')\nlink('l3', 'l1/l1/../outside.txt')",
         "passes through another link"},
        {"link chain, the link it passes through last",
         "add('korvel', 'new')\nlink('l3', 'l1/l1/../outside.txt')\nlink('l1', '.')", "passes through another link"},
        {"link chain in a folder",
         "add('korvel', 'new')\nfolder('lib')\nlink('lib/l1', '..')\nlink('l2', 'lib/l1/../outside.txt')",
         "passes through another link"},
        {"entry inside a link of the package", "add('korvel', 'new')\nlink('l1', 'lib')\nadd('l1/x', 'x')",
         "inside a link"},
        {"writable top folder", "folder('.', mode=0o777)\nadd('korvel', 'new')", "others may write"},
        {"writable program", "add('korvel', 'new', mode=0o777)", "others may write"},
        {"group-writable folder", "add('korvel', 'new')\nfolder('lib', mode=0o775)", "others may write"},
        {"setuid program", "add('korvel', 'new', mode=0o4755)", "setuid"},
        {"setgid folder", "add('korvel', 'new')\nfolder('lib', mode=0o2755)", "setuid, setgid or sticky"},
        {"beyond the size", "add('korvel', 'new')\nadd('a', '" + big + "')\nadd('b', '" + big + "')",
         "unpacks to more than 6000 bytes", UnpackLimits{6000, 100}},
        {"beyond the entries", "add('korvel', 'new')\nadd('a', 'a')\nadd('b', 'b')", "more than 2 entries",
         UnpackLimits{1000, 2}},
        {"a build tree",
         "add('korvel', 'new')",
         "which holds CMakeCache.txt besides the install",
         {},
         "CMakeCache.txt"},
    };
    for (const auto& c : cases) {
        TempHome dir;
        const fs::path install = dir.root() / "app";
        TempHome::write(install / "korvel", "old binary");
        // Written before the snapshot, so the file counts as part of the install that must stay as
        // it was.
        if (c.beside_program) TempHome::write(install / c.beside_program, "kept");
        TempHome::write(dir.root() / "outside.txt", "outside");
        std::string entries = c.entries;
        // Each search starts again at the front, and the loop ends because the path put in does
        // not hold "@ROOT@" itself. The 6 is the length of that word.
        for (auto at = entries.find("@ROOT@"); at != std::string::npos; at = entries.find("@ROOT@"))
            entries.replace(at, 6, dir.root().string());
        // Taken before make_package writes its script and archive, which is why both are deleted
        // again before the install is tried.
        const auto before = snapshot(dir.root());
        const std::string package = entries.empty() ? std::string("plain text, no archive")
                                                    : make_package(dir, entries);
        // For the row without an archive neither file exists; fs::remove then returns false and
        // raises no error.
        fs::remove(dir.root() / "make.py");
        fs::remove(dir.root() / "package.tar.gz");

        // The snapshot holds no permissions, so the folder's mode is kept apart and compared after
        // the refusal.
        const auto mode = fs::status(install).permissions();
        auto installed = install_package(install, package, "korvel", c.limits);
        // An ASSERT, since the lines below read the error, which an accepted package would not
        // have.
        ASSERT_FALSE(installed.ok()) << c.name;
        EXPECT_EQ(fs::status(install).permissions(), mode) << c.name;
        EXPECT_NE(installed.error().message.find(c.error), std::string::npos)
            << c.name << ": " << installed.error().message;
        EXPECT_NE(installed.error().message.find("the install is unchanged"), std::string::npos) << c.name;
        // The whole root is compared and not just the install, so an escaped "x", a changed
        // outside.txt or a staging folder left behind would each show.
        EXPECT_EQ(snapshot(dir.root()), before) << c.name;
    }
}

TEST(VersionOrder, OnlyAHigherVersionIsNewer) {
    struct Case {
        const char* offered;
        const char* running;
        bool newer;
    };
    const Case cases[] = {
        {"0.3.4", "0.3.3", true},  {"0.3.3", "0.3.3", false},     {"0.3.2", "0.3.3", false},
        {"0.10.0", "0.9.9", true}, {"1.0", "0.9.9", true},        {"0.3.3.1", "0.3.3", true},
        {"v0.3.4", "0.3.3", true}, {"0.3.4-rc1", "0.3.4", false}, {"0.3.4", "0.3.4-rc1", true},
    };
    for (const auto& c : cases) {
        auto newer = is_newer_version(c.offered, c.running);
        ASSERT_TRUE(newer.ok()) << c.offered;
        EXPECT_EQ(*newer, c.newer) << c.offered << " vs " << c.running;
    }
    // "" and "1..2" have an empty part, "latest" and "1.x" have letters. "-1.0" is cut at its
    // leading "-", which leaves an empty part as well.
    for (const char* bad : {"", "latest", "1..2", "1.x", "-1.0"})
        EXPECT_FALSE(is_newer_version(bad, "0.3.3").ok()) << bad;
}

}  // namespace
}  // namespace korvel::updater
