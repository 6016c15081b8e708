/*
 * Decides whether a path may be used and hands back an open folder with the name of an entry in
 * it. A check first follows the links in the path by hand, then compares the result, segment by
 * segment, with the allow and deny patterns. An admitted path is then opened along that same
 * resolved text with no link followed, so a folder swapped for a link after the judgement makes
 * the open fail. The order resolve, judge, open must stay, and the open must not go back to the
 * path as the caller gave it.
 */
#include "fs_scope.hpp"

#include "korvel/shell/c_strings.hpp"
#include "korvel/shell/system_error.hpp"
#include "korvel/shell/url_scope.hpp"
#include "no_link_open.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <span>

namespace korvel::fs_plugin {

using shell::make_error;
using shell::Result;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on links in one lookup

// Empty pieces are dropped: "/a//b/" gives "a" and "b", and "/" gives none. "." and ".." are kept
// for the caller to handle.
std::vector<std::string> split_segments(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) out.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

bool has_glob(std::string_view segment) { return segment.find_first_of("*?") != std::string_view::npos; }

// A pattern's first `literal` segments come from a real folder and are compared as text, so
// a "*" in a folder's own name is not taken for a glob.
struct Form {
    std::vector<std::string> segments;
    std::size_t literal = 0;
};

bool match_segments(const Form& pattern, std::size_t i, std::span<const std::string> path, std::size_t j) {
    const auto& segs = pattern.segments;
    if (i == segs.size()) return j == path.size();
    if (i >= pattern.literal && segs[i] == "**") {
        for (std::size_t k = j; k <= path.size(); ++k)
            if (match_segments(pattern, i + 1, path, k)) return true;
        return false;
    }
    if (j == path.size()) return false;
    bool same = i < pattern.literal ? segs[i] == path[j] : shell::glob_match(segs[i], path[j]);
    // Segments hold no "/", so the shell's glob (whose "*" would cross "/") stays in one.
    return same && match_segments(pattern, i + 1, path, j + 1);
}

Form make_form(const stdfs::path& folder, const std::vector<std::string>& rest) {
    Form f;
    f.segments = split_segments(folder.string());
    f.literal = f.segments.size();
    f.segments.insert(f.segments.end(), rest.begin(), rest.end());
    return f;
}

// The part of a form before its first glob segment: where its matches begin.
stdfs::path literal_base(const Form& form) {
    stdfs::path base = "/";
    for (std::size_t i = 0; i < form.segments.size(); ++i) {
        const auto& s = form.segments[i];
        if (i >= form.literal && (s == "**" || has_glob(s))) break;
        base /= s;
    }
    return base;
}

bool is_at_or_below(const stdfs::path& inner, const stdfs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing "/" of the outer path
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

std::string refused(const stdfs::path& path) {
    return "Access to \"" + path.string() +
           "\" is refused: it lies outside the folders this application may use (the home and application-data "
           "folders) or in a protected location such as ~/.ssh. Nothing was read or changed.";
}

}  // namespace

// "pending" holds the segments still to walk and "out" the part already walked, with its links
// replaced. With "/home/u/link" pointing to "../data", the path "/home/u/link/f" becomes
// "/home/data/f".
Result<stdfs::path> resolve_path(const stdfs::path& input, LastSegment last) {
    if (!input.is_absolute()) return make_error("The path \"" + input.string() + "\" is not absolute.");
    // The system reads a path only up to a NUL: the part after it would be judged but never used.
    if (shell::holds_nul(input.native())) return make_error("The path holds a NUL character.");
    std::deque<std::string> pending;
    for (auto& s : split_segments(input.string())) pending.push_back(std::move(s));

    std::string kept;
    // With Keep the last name is set aside, so a link there stands for itself. "." and ".." name
    // no entry of their own and are walked as usual.
    if (last == LastSegment::Keep && !pending.empty() && pending.back() != "." && pending.back() != "..") {
        kept = pending.back();
        pending.pop_back();
    }

    stdfs::path out = "/";
    bool missing = false;
    int links = 0;
    while (!pending.empty()) {
        std::string segment = std::move(pending.front());
        pending.pop_front();
        if (segment == ".") continue;
        if (segment == "..") {
            out = out.parent_path();
            // Above the missing part the folders are real again and must be examined.
            missing = false;
            continue;
        }
        stdfs::path next = out / segment;
        // Nothing exists below a missing entry, so the rest is added unexamined. This lets a path
        // that is yet to be created be judged.
        if (missing) {
            out = std::move(next);
            continue;
        }
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            // Another error, such as no permission to search the folder, ends the walk, since
            // whether a link stands there would stay unknown.
            if (errno == ENOENT || errno == ENOTDIR) {
                missing = true;
                out = std::move(next);
                continue;
            }
            return make_error("Could not examine \"" + next.string() + "\": " + shell::system_error_text(errno) + ".");
        }
        if (!S_ISLNK(st.st_mode)) {
            out = std::move(next);
            continue;
        }
        // Two links that point at each other would keep the loop going for ever; the 41st link
        // ends it.
        if (++links > kMaxLinks) return make_error("The path \"" + input.string() + "\" goes through too many links.");
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
        if (n < 0) {
            const std::string why = shell::system_error_text(errno);
            return make_error("Could not read the link \"" + next.string() + "\": " + why + ".");
        }
        target.resize(static_cast<std::size_t>(n));
        // An absolute target starts again from the root. A relative one goes on from "out", which
        // is still the folder that holds the link.
        if (!target.empty() && target.front() == '/') out = "/";
        auto target_segments = split_segments(target);
        pending.insert(pending.begin(), target_segments.begin(), target_segments.end());
    }
    if (!kept.empty()) out /= kept;
    return out;
}

bool scope_glob_matches(std::string_view pattern, std::string_view path) {
    return match_segments(Form{split_segments(pattern), 0}, 0, split_segments(path), 0);
}

namespace {

// The forms a pattern stands for: as written, with its folder resolved, and with its whole
// literal beginning resolved (a denied folder may itself be a link). Resolved at each check,
// since a folder may become a link after start.
std::vector<Form> forms_of(const stdfs::path& folder, const std::vector<std::string>& segments) {
    std::vector<Form> out;
    out.push_back(make_form(folder, segments));
    if (auto resolved = resolve_path(folder, LastSegment::Follow); resolved && *resolved != folder)
        out.push_back(make_form(*resolved, segments));
    stdfs::path literal = folder;
    std::size_t i = 0;
    for (; i < segments.size() && segments[i] != "**" && !has_glob(segments[i]); ++i) literal /= segments[i];
    if (i > 0) {
        std::vector<std::string> tail(segments.begin() + static_cast<std::ptrdiff_t>(i), segments.end());
        if (auto resolved = resolve_path(literal, LastSegment::Follow); resolved && *resolved != literal)
            out.push_back(make_form(*resolved, tail));
    }
    return out;
}

}  // namespace

PathScope::PathScope(const shell::FsScope& patterns, const shell::Paths& paths) {
    auto compile = [&](const std::string& text) {
        Pattern p;
        auto segments = split_segments(text);
        if (!segments.empty() && segments.front() == "$HOME") p.folder = paths.home();
        else if (!segments.empty() && segments.front() == "$APPDATA") p.folder = paths.app_data();
        if (!p.folder.empty()) {
            segments.erase(segments.begin());
            p.usable = true;
        } else if (!text.empty() && text.front() == '/') {
            p.folder = "/";
            p.usable = true;
        }
        p.segments = std::move(segments);
        return p;
    };
    for (const auto& a : patterns.allow) allow_.push_back(compile(a));
    for (const auto& d : patterns.deny) deny_.push_back(compile(d));
}

// With or_above each leading part of the path is tried too, so a pattern for "/home/u/.ssh" also
// covers "/home/u/.ssh/id_rsa".
bool PathScope::any_matches(const std::vector<Pattern>& patterns, const std::vector<std::string>& path, bool or_above) {
    const std::span<const std::string> whole(path);
    for (const auto& p : patterns) {
        if (!p.usable) continue;
        for (const auto& form : forms_of(p.folder, p.segments)) {
            for (std::size_t n = or_above ? 1 : path.size(); n <= path.size(); ++n)
                if (match_segments(form, 0, whole.first(n), 0)) return true;
        }
    }
    return false;
}

// Needs a path from resolve_path, since the path's own links are not followed here. A deny match
// outweighs an allow match, and a path that no pattern allows is refused.
bool PathScope::admits(const stdfs::path& resolved) const {
    const auto segments = split_segments(resolved.string());
    return any_matches(allow_, segments, false) && !any_matches(deny_, segments, true);
}

stdfs::path PathScope::denied_within(const stdfs::path& resolved) const {
    for (const auto& p : deny_) {
        if (!p.usable) continue;
        for (const auto& form : forms_of(p.folder, p.segments)) {
            auto base = literal_base(form);
            if (is_at_or_below(base, resolved)) return base;
        }
    }
    return {};
}

Result<CheckedEntry> PathScope::enter(const stdfs::path& path, stdfs::path resolved) const {
    CheckedEntry entry;
    entry.name = resolved.filename().string();
    if (entry.name.empty()) return make_error("The path \"" + path.string() + "\" names no entry that can be used.");
    // The folder is opened along the resolved path with no link followed: had a folder on
    // the way been swapped for a link since it was examined, this fails with ELOOP.
    shell::UniqueFd root = open_root();
    if (!root)
        return make_error(std::string("Could not open the folder \"/\": ") + shell::system_error_text(errno) + ".");
    // The last argument is false, so a missing folder is not made. A failed open is no error of
    // this call: its errno goes into the entry for the caller to read.
    entry.folder = open_folder_beneath(root.get(), beneath_root(resolved.parent_path().native()), false);
    if (!entry.folder) entry.folder_error = errno;
    entry.path = std::move(resolved);
    return entry;
}

Result<CheckedEntry> PathScope::check(const stdfs::path& path, LastSegment last) const {
    auto resolved = resolve_path(path, last);
    if (!resolved) return resolved.error();
    if (!admits(*resolved)) return make_error(refused(path));
    return enter(path, std::move(*resolved));
}

Result<CheckedEntry> PathScope::check_whole(const stdfs::path& path, LastSegment last) const {
    auto resolved = resolve_path(path, last);
    if (!resolved) return resolved.error();
    if (!admits(*resolved)) return make_error(refused(path));
    // Removing or moving a folder takes along what lies in it, so being admitted is not enough
    // here.
    if (auto inner = denied_within(*resolved); !inner.empty())
        return make_error("Refused to remove or move \"" + path.string() + "\": it holds the protected location \"" +
                          inner.string() + "\". Nothing was changed.");
    return enter(path, std::move(*resolved));
}

}  // namespace korvel::fs_plugin
