/*
 * Lists, makes, removes and renames entries, each given as a CheckedEntry: a descriptor of the
 * parent folder and a name within it. Working from the descriptor keeps an operation in the folder
 * that was opened, even if its path is renamed or replaced by a link meanwhile. An entry without a
 * descriptor carries the errno that explains why, and the functions turn it into a message or, for
 * a recursive make_folder, into the making of the missing folders. Links are examined as links and
 * not followed.
 */
#include "entry_ops.hpp"

#include "korvel/shell/system_error.hpp"
#include "no_link_open.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace korvel::fs_plugin {

using shell::make_error;
using shell::Result;
using shell::UniqueFd;

namespace {

// closedir also closes the descriptor that the listing was made from, so nothing else may close
// it.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens the folder `name` in `folder` for listing; never through a link.
DirHandle open_listing(int folder, const char* name) {
    int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // On success the DIR takes the descriptor over; on failure it is still ours to close. errno is
    // saved around the close, because callers build their message from it after a null return.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return DirHandle(d);
}

std::string error_text(int error) {
    if (error == ELOOP) return "it is a link";
    return shell::system_error_text(error);
}

std::string quoted(const stdfs::path& p) { return "\"" + p.string() + "\""; }

// The names in an open folder, without "." and "..".
Result<std::vector<std::string>> names_in(DIR* d) {
    std::vector<std::string> out;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // therefore cleared before each call.
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
        errno = 0;
    }
    if (errno != 0) return make_error(shell::system_error_text(errno));
    return out;
}

// Removes `name` in `folder` and, for a folder, everything in it. Folders are entered by
// descriptor without following links, so nothing outside the tree is ever reached.
Result<void> remove_tree(int folder, const std::string& name) {
    // Works depth first and stops at the first failure, leaving whatever has not been removed by
    // then. One descriptor stays open for each level of nesting.
    struct stat st {};
    // A link to a folder is seen here as a link, so it takes the plain unlink below and its target
    // is left alone.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};  // gone meanwhile
        return make_error(shell::system_error_text(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        DirHandle d = open_listing(folder, name.c_str());
        if (!d) return make_error(error_text(errno));
        // The names are gathered before the first removal, so that the folder does not change
        // while it is being read.
        auto names = names_in(d.get());
        if (!names) return names.error();
        // Children are resolved through the descriptor of the listing, and so in the very folder
        // that was read.
        for (const auto& child : *names)
            if (auto r = remove_tree(::dirfd(d.get()), child); !r) return r;
        d.reset();
        // An entry that is already gone is the wanted end state. A file added by someone else in
        // the meantime makes this fail, as only an empty folder can be removed.
        if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return make_error(error_text(errno));
        return {};
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return make_error(shell::system_error_text(errno));
    return {};
}

}  // namespace

// Meant for an entry without an open folder, the case in which folder_error holds the reason.
std::string folder_failure(const CheckedEntry& entry) {
    if (entry.folder_error == ELOOP) return "a folder on its way is a link";
    return shell::system_error_text(entry.folder_error);
}

Result<std::vector<FolderItem>> list_folder(const CheckedEntry& entry) {
    auto failed = [&](const std::string& why) {
        return make_error("Could not list " + quoted(entry.path) + ": " + why + ". Nothing was read.");
    };
    if (!entry.folder) return failed(folder_failure(entry));
    DirHandle d = open_listing(entry.folder.get(), entry.name.c_str());
    if (!d) return failed(error_text(errno));
    std::vector<FolderItem> items;
    errno = 0;
    while (dirent* e = ::readdir(d.get())) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            // Every way back to readdir has to clear errno, this shortcut included.
            errno = 0;
            continue;
        }
        unsigned char type = e->d_type;
        // Some file systems do not supply the type with the name, so it is looked up. If that
        // fails, for instance because the entry has just vanished, it is listed as Other.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
        }
        // Sockets, pipes and devices fall under Other. A link is reported as such, whatever it
        // points to.
        EntryType kind = type == DT_DIR   ? EntryType::Folder
                         : type == DT_REG ? EntryType::File
                         : type == DT_LNK ? EntryType::Link
                                          : EntryType::Other;
        items.push_back({e->d_name, kind});
        errno = 0;
    }
    // An error midway drops the items read so far: the caller gets the whole list or none of it.
    if (errno != 0) return failed(shell::system_error_text(errno));
    return items;
}

// An existing folder is a success when recursive and an error when not. The mode 0777 is cut down
// by the process's umask.
Result<void> make_folder(const CheckedEntry& entry, bool recursive) {
    const std::string what = "Could not create the folder " + quoted(entry.path) + ": ";
    if (!recursive) {
        if (!entry.folder) return make_error(what + folder_failure(entry) + ". Nothing was changed.");
        if (::mkdirat(entry.folder.get(), entry.name.c_str(), 0777) == 0) return {};
        if (errno == EEXIST) return make_error(what + "it already exists.");
        return make_error(what + error_text(errno) + ". Nothing was changed.");
    }
    // Declared out here because folder borrows its descriptor, which must stay open until the last
    // call below.
    UniqueFd made;
    int folder = entry.folder.get();
    if (!entry.folder) {
        // Only a missing folder can be put right by making it; a link or a denied permission on
        // the way is reported as it is.
        if (entry.folder_error != ENOENT) return make_error(what + folder_failure(entry) + ". Nothing was changed.");
        // The folders on the way are made one at a time beneath the one before, none through a link.
        UniqueFd root = open_root();
        // A failed open_root leaves made empty as well, so the one check below covers both steps.
        if (root) made = open_folder_beneath(root.get(), beneath_root(entry.path.parent_path().native()), true);
        if (!made) {
            if (errno == ENOTDIR || errno == EEXIST) return make_error(what + "a file is in the way.");
            return make_error(what + error_text(errno) + ". It may be partly made.");
        }
        folder = made.get();
    }
    // EEXIST says only that the name is taken, perhaps by another process a moment ago. The look
    // at its type below accepts a folder and refuses a file or a link.
    if (::mkdirat(folder, entry.name.c_str(), 0777) != 0 && errno != EEXIST)
        return make_error(what + error_text(errno) + ". Nothing was changed.");
    struct stat st {};
    if (::fstatat(folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return make_error(what + "a file is in the way.");
    return {};
}

Result<void> remove_entry(const CheckedEntry& entry, bool recursive) {
    const std::string missing = "Could not remove " + quoted(entry.path) + ": it does not exist.";
    auto failed = [&](const std::string& why) {
        return make_error("Could not remove " + quoted(entry.path) + ": " + why + ". It may be partly removed.");
    };
    if (!entry.folder) {
        // If a folder on the way is missing, or is really a file, the entry itself cannot exist,
        // so the message is the same as for a missing entry.
        if (entry.folder_error == ENOENT || entry.folder_error == ENOTDIR) return make_error(missing);
        return failed(folder_failure(entry));
    }
    struct stat st {};
    // Needed for the recursive case too, because remove_tree treats a missing name as success
    // while the caller is to be told of it here.
    if (::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return make_error(missing);
        return failed(shell::system_error_text(errno));
    }
    if (recursive) {
        if (auto r = remove_tree(entry.folder.get(), entry.name); !r) return failed(r.error().message);
        return {};
    }
    // unlinkat wants the flag for a folder and refuses it for anything else. A folder that still
    // has something in it is not removed this way.
    if (::unlinkat(entry.folder.get(), entry.name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return failed(shell::system_error_text(errno));
    return {};
}

Result<void> rename_entry(const CheckedEntry& from, const CheckedEntry& to) {
    auto failed = [&](const std::string& why) {
        return make_error("Could not rename " + quoted(from.path) + " to " + quoted(to.path) + ": " + why +
                          ". Nothing was changed.");
    };
    if (!from.folder) return failed(folder_failure(from));
    if (!to.folder) return failed(folder_failure(to));
    // The target is refused by the kernel itself, so a file another writer makes there between
    // any check and the move is never replaced. Only when both names are the one file (a change
    // of letter case on a file system that ignores case) may the move go over it.
    struct stat source {};
    struct stat target {};
    // Device and inode together identify a file. Renaming "Readme" to "README" where case is
    // ignored finds the same pair twice, so the flags are 0; RENAME_NOREPLACE would fail with
    // EEXIST. A missing target makes the second lookup fail and keeps the flag.
    bool same_file = ::fstatat(from.folder.get(), from.name.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 &&
                     ::fstatat(to.folder.get(), to.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
                     source.st_dev == target.st_dev && source.st_ino == target.st_ino;
    unsigned int flags = same_file ? 0 : RENAME_NOREPLACE;
    // A move to another file system fails with EXDEV and is reported; there is no fallback to
    // copying.
    if (::renameat2(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(), flags) != 0) {
        if (errno == EEXIST) return failed(quoted(to.path) + " already exists");
        return failed(shell::system_error_text(errno));
    }
    return {};
}

// A link counts as existing even when its target does not. False also covers a parent that could
// not be opened and a lookup that failed for another reason.
bool entry_exists(const CheckedEntry& entry) {
    struct stat st {};
    return entry.folder && ::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace korvel::fs_plugin
