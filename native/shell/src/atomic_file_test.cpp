/*
 * Checks write_file_atomically against a real folder: the content and mode a write leaves, a link
 * that is replaced, failures that change nothing, and readers racing with writers. Each test makes
 * a TempDir, opens it as a descriptor and passes that with a bare name, then inspects the result
 * by path. Where a test lists the folder afterwards, a leftover temporary file shows up as an
 * extra name. Cases that need another user or a resource limit run in a forked child and report
 * through its exit code.
 */
#include "korvel/shell/atomic_file.hpp"

#include "korvel/shell/testing.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace korvel::shell;
using korvel::testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here; the race test counts both as torn.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and answers 0 when
// the path cannot be read. stat follows links, so for a link this is the target's mode.
unsigned mode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// O_PATH gives a descriptor that only locates the folder: it serves as the base for calls relative
// to it but cannot be used to list the folder.
UniqueFd open_folder(const fs::path& folder) {
    return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Runs `body` in a child process and answers its exit code: for what must not touch this
// process (a user, a resource limit).
int in_child(const std::function<int()>& body) {
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent, so the test program's own shutdown happens once, in the parent.
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal answers 128 plus its number, as shells do: signal 9 gives 137.
    // That cannot be mistaken for the 0, 1 or 2 the bodies below return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr uid_t kNobody = 65534;

}  // namespace

TEST(AtomicFile, ReplacesOrCreatesTheWholeFileWithItsMode) {
    struct Case {
        const char* what;
        const char* before;  // nullptr: no file yet
        mode_t mode;
        Permissions permissions;
        mode_t umask;
        unsigned expected_mode;
    };
    // The umask clears bits: 0644 less 027 is 0640. The exact cases pick masks that would show if
    // they were applied: 0600 less 0277 would leave 0400, and 0644 less 077 would leave 0600.
    const Case cases[] = {
        {"a new file, less the umask", nullptr, 0644, Permissions::LessUmask, 022, 0644},
        {"a stricter umask narrows it", nullptr, 0644, Permissions::LessUmask, 027, 0640},
        {"an exact mode ignores the umask", nullptr, 0600, Permissions::Exact, 0277, 0600},
        {"an exact mode may be wider than the umask", nullptr, 0644, Permissions::Exact, 077, 0644},
        {"an existing file is replaced", "old content that is longer than the new", 0600, Permissions::Exact, 022,
         0600},
        {"an empty file gets content", "", 0644, Permissions::LessUmask, 022, 0644},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = dir.path / "store.json";
        // An empty string still creates a file, of zero bytes; only nullptr leaves the name free.
        if (c.before) write(file, c.before);
        UniqueFd folder = open_folder(dir.path);
        // The umask belongs to the whole process, so it is set just around the write and put back
        // before the first assertion, which may leave the test early.
        mode_t previous = ::umask(c.umask);
        auto written = write_file_atomically(folder.get(), "store.json", "{\"new\": true}", c.mode, c.permissions);
        ::umask(previous);
        ASSERT_TRUE(written) << c.what << ": " << written.error().message;
        EXPECT_EQ(read(file), "{\"new\": true}") << c.what;
        EXPECT_EQ(mode_of(file), c.expected_mode) << c.what;
        // The name must be the folder's sole entry, which proves that the temporary file is gone
        // as well.
        EXPECT_EQ(entries(dir.path), std::set<std::string>{"store.json"}) << c.what;
    }
}

TEST(AtomicFile, ALinkAtTheNameIsReplacedNotFollowed) {
    TempDir dir;
    write(dir.path / "target", "the link's target");
    fs::create_symlink("target", dir.path / "name");
    UniqueFd folder = open_folder(dir.path);
    ASSERT_TRUE(write_file_atomically(folder.get(), "name", "new", 0600, Permissions::Exact));
    // is_symlink looks at the name itself and does not follow it, so it tells a replaced link from
    // one that was written through.
    EXPECT_FALSE(fs::is_symlink(dir.path / "name"));
    EXPECT_EQ(read(dir.path / "name"), "new");
    EXPECT_EQ(read(dir.path / "target"), "the link's target");
}

// Each way to fail leaves the old file as it was and no temporary file beside it.
TEST(AtomicFile, AFailedWriteKeepsTheOldFile) {
    const std::string old_content = "the old content";
    // A name of NAME_MAX bytes is still valid, so the old file can be created, but one more byte
    // makes it too long for the file system.
    const std::string full_name(NAME_MAX, 'n');  // room for no suffix at all
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const fs::path& folder)> prepare;
        // The write, run in a child process when set (the child answers 0 for a failed write).
        std::function<int(int folder, const std::string& name)> child;
    };
    // Turns the outcome into an exit code for the child: 0 when the write failed and gave a
    // message, 1 when it succeeded or failed without one.
    auto fails = [](int folder, const std::string& name, const std::string& data) {
        auto written = write_file_atomically(folder, name, data, 0644, Permissions::LessUmask);
        return !written && !written.error().message.empty() ? 0 : 1;
    };
    const Case cases[] = {
        {"a name with no room for the temporary name's suffix", full_name, nullptr, nullptr},
        {"a folder where the file would go", "taken",
         [](const fs::path& folder) {
             // The loop below has already put a plain file at this name, so it has to go before a
             // folder can take its place. The entry inside it lets the final check see that the
             // folder survived with its contents.
             fs::remove(folder / "taken");
             fs::create_directories(folder / "taken" / "inside");
         },
         nullptr},
        {"a read-only folder", "store.json", [](const fs::path& folder) { ::chmod(folder.c_str(), 0555); },
         [&](int folder, const std::string& name) {
             // The owner of the folder might write anyway as root; another user may not.
             if (::geteuid() == 0 && ::setresuid(kNobody, kNobody, kNobody) != 0) return 2;
             // The folder descriptor was opened before the change of user, so what is tested is
             // the right to create a file in the folder, not the right to reach it. A 2 from the
             // line above means the setup failed, not the write.
             return fails(folder, name, "new");
         }},
        {"a write that the file-size limit stops halfway", "store.json", nullptr,
         [&](int folder, const std::string& name) {
             ::signal(SIGXFSZ, SIG_IGN);
             // With SIGXFSZ ignored, crossing the limit makes the write call fail instead of
             // killing the process. The data is 1,048,576 bytes against a limit of 4,096, so the
             // failure comes after part of it has been written.
             rlimit limit{4096, 4096};
             if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
             return fails(folder, name, std::string(1 << 20, 'x'));
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write(dir.path / c.name, old_content);
        if (c.prepare) c.prepare(dir.path);
        // Taken after prepare, so that the later comparison covers only what the write itself did
        // to the folder.
        const auto before = entries(dir.path);
        UniqueFd folder = open_folder(dir.path);
        if (c.child) {
            EXPECT_EQ(in_child([&] { return c.child(folder.get(), c.name); }), 0) << c.what;
        } else {
            auto written = write_file_atomically(folder.get(), c.name, "new", 0644, Permissions::LessUmask);
            ASSERT_FALSE(written) << c.what;
            EXPECT_FALSE(written.error().message.empty()) << c.what;
        }
        ::chmod(dir.path.c_str(), 0700);
        EXPECT_EQ(entries(dir.path), before) << c.what;
        const fs::path target = dir.path / c.name;
        // The case that put a folder at the name has no old content to compare, so its inner entry
        // is checked instead.
        if (fs::is_directory(target)) {
            EXPECT_TRUE(fs::exists(target / "inside")) << c.what;
        } else {
            EXPECT_EQ(read(target), old_content) << c.what;
        }
    }
}

// Writers racing on one file, and a reader beside them: every read sees one writer's whole
// content, and no temporary file is left once they are done.
TEST(AtomicFile, ConcurrentWritersNeverTearTheFile) {
    TempDir dir;
    const fs::path file = dir.path / "shared";
    constexpr std::size_t kSize = 256 * 1024;
    // The file must be whole before the reader starts, because a missing or short file would count
    // as torn.
    write(file, std::string(kSize, 'a'));
    UniqueFd folder = open_folder(dir.path);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, failed{0};
    std::vector<std::thread> writers;
    for (char fill : {'b', 'c', 'd', 'e'})
        writers.emplace_back([&, fill] {
            // Each writer fills its content with one letter of its own, so a mix of two writes is
            // visible in the bytes. The letter is captured by value since the loop variable
            // changes while the threads run.
            const std::string content(kSize, fill);
            for (int i = 0; i < 40; ++i)
                if (!write_file_atomically(folder.get(), "shared", content, 0644, Permissions::LessUmask)) ++failed;
        });
    std::thread reader([&] {
        while (!done) {
            std::string seen = read(file);
            // The size is compared first, so seen[0] is read only from a string of full length.
            // Any byte that differs from the first one means that two contents were mixed.
            if (seen.size() != kSize || seen.find_first_not_of(seen[0]) != std::string::npos) ++torn;
        }
    });
    // The writers are joined before the flag is set, so the reader keeps reading for as long as
    // writes can happen. The counters are compared only after every thread has ended.
    for (auto& writer : writers) writer.join();
    done = true;
    reader.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"shared"});
}
