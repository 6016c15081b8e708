/*
 * Turns a SchemeHandler into the text of a desktop entry and an edited mimeapps.list, and puts
 * both on disk together with the icons. handler_for fills the struct from the running app;
 * register_scheme then works in a fixed order: icons, entry, default handler. The text itself is
 * built by functions that touch no files, while reading and writing go through a few small helpers
 * that report failure as a Result. The first failure ends a registration and leaves the files
 * written before it in place.
 */
#include "scheme_registration.hpp"

#include "korvel/shell/atomic_file.hpp"
#include "korvel/shell/icons.hpp"
#include "korvel/shell/system_error.hpp"
#include "korvel/shell/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace korvel::deep_link {

namespace fs = std::filesystem;
using shell::make_error;
using shell::Result;

namespace {

constexpr const char* kDefaultSection = "[Default Applications]";

// A missing file reads as empty text, so a first registration can start mimeapps.list from
// nothing. Other failures stay errors, so that an unreadable list is not taken for an empty one.
Result<std::string> read_text(const fs::path& path) {
    shell::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::string();
        return make_error("could not read " + path.string() + ": " + shell::system_error_text(errno));
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
        // A signal can interrupt the read before a byte has arrived; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return make_error("could not read " + path.string() + ": " + shell::system_error_text(errno));
        if (n == 0) break;
        // The length is given because icons are compared through here too, and PNG data holds zero
        // bytes.
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Written beside the file and renamed over it, so a reader never sees half a file.
Result<void> write_text(const fs::path& path, const std::string& text) {
    // A bare file name has an empty parent path, which cannot be opened, so the current folder
    // stands in for it.
    const fs::path folder_path = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder_path, ec);
    if (ec) return make_error("could not create " + folder_path.string() + ": " + ec.message());
    shell::UniqueFd folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return make_error("could not write " + path.string() + ": " + shell::system_error_text(errno));
    auto written = shell::write_file_atomically(folder.get(), path.filename().string(), text, 0644,
                                                shell::Permissions::LessUmask);
    if (!written) return make_error("could not write " + path.string() + ": " + written.error().message);
    return {};
}

// True means the file was written, false that it already held this text. A failed read is not
// reported here: the write is tried anyway and its outcome decides.
Result<bool> write_if_changed(const fs::path& path, const std::string& text) {
    auto existing = read_text(path);
    if (existing && *existing == text) return false;
    if (auto written = write_text(path, text); !written) return written.error();
    return true;
}

// Blanks, tabs and "\r" go, the last because getline leaves it on the lines of a file with CRLF
// endings. A blank line gives an empty string.
std::string trim(const std::string& s) {
    auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

}  // namespace

SchemeHandler handler_for(const shell::App& app) {
    const auto& paths = app.paths();
    // Filled by position, so the values must follow the order of the fields in SchemeHandler. The
    // shared applications folder and mimeapps.list lie one level above the app's own data and
    // config folders.
    SchemeHandler handler{
        paths.app_data().parent_path() / "applications",
        paths.app_config().parent_path() / "mimeapps.list",
        app.config().identifier,
        app.config().product_name,
        paths.executable(),
    };
    for (const auto& icon : shell::bundled_icons()) {
        gsize length = 0;
        // The pointer belongs to the GBytes, so the bytes are copied into a string of the
        // handler's own, by length.
        const auto* data = static_cast<const char*>(g_bytes_get_data(icon.png.get(), &length));
        handler.icons.push_back(SchemeHandler::Icon{icon.size, std::string(data, length)});
    }
    handler.icons_dir = paths.app_data().parent_path() / "icons" / "hicolor";
    return handler;
}

std::filesystem::path icon_file(const SchemeHandler& handler, int size) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    return handler.icons_dir / folder / "apps" / (handler.identifier + ".png");
}

// The scheme is part of the name, so that two schemes of one application get separate files.
std::string desktop_entry_id(const SchemeHandler& handler, const std::string& scheme) {
    return handler.identifier + "-" + scheme + ".desktop";
}

Result<std::string> exec_program(const fs::path& executable) {
    const std::string& path = executable.native();
    if (path.empty()) return make_error("the program's own path is not known");
    // Inside the quotes of an Exec argument, '"', '`', '$' and '\' take a backslash; '%'
    // is doubled for the field codes; then the value as a whole escapes its backslashes.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '\n' || c == '\r') return make_error("the program's path holds a line break and cannot be registered");
        // Two backslashes precede the character: quoting needs one, and the escaping of the whole
        // value doubles it. "/opt/$x" becomes "/opt/\\$x".
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        // Three more and the character itself make four: quoting turns one backslash into two, and
        // the outer escaping doubles both.
        if (c == '\\') quoted += "\\\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// "%u" stands outside the quotes and receives the clicked link. The Icon line holds a bare name,
// not a path, and must equal the file name in icon_file without its ".png" for the icon theme to
// find it.
Result<std::string> desktop_entry(const SchemeHandler& handler, const std::string& scheme) {
    auto program = exec_program(handler.executable);
    if (!program) return program.error();
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           handler.display_name +
           "\n"
           "Exec=" +
           *program + " %u\n" + (handler.icons.empty() ? std::string() : "Icon=" + handler.identifier + "\n") +
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=x-scheme-handler/" +
           scheme + ";\n";
}

// Ends in one of three ways: a line with the key is replaced, a section without the key gets the
// entry right below its header, or a new section is added at the end. The result ends in a line
// break even if the input did not.
std::string with_default_handler(const std::string& mimeapps, const std::string& mime_type,
                                 const std::string& desktop_id) {
    std::vector<std::string> lines;
    std::istringstream in(mimeapps);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Holds the lines by reference, so it also sees the edits made further down.
    auto joined = [&lines] {
        std::string out;
        for (const auto& line : lines) out += line + "\n";
        return out;
    };

    const std::string entry = mime_type + "=" + desktop_id;
    std::optional<std::size_t> header;
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (t.starts_with("[")) {
            // Each header sets this anew, so the same key under another section is passed over.
            in_section = t == kDefaultSection;
            if (in_section && !header) header = i;
            continue;
        }
        auto eq = t.find('=');
        // Only the trimmed text before the first "=" is compared, so "key = value" with blanks
        // matches as well.
        if (in_section && eq != std::string::npos && trim(t.substr(0, eq)) == mime_type) {
            lines[i] = entry;
            return joined();
        }
    }
    if (header) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*header) + 1, entry);
    } else {
        // A blank line sets the new section apart, unless the text is empty or already ends in
        // one.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back(kDefaultSection);
        lines.push_back(entry);
    }
    return joined();
}

Result<bool> register_scheme(const SchemeHandler& handler, const std::string& scheme) {
    // Built before anything is written, so an executable path that cannot be registered leaves the
    // disk untouched.
    auto entry = desktop_entry(handler, scheme);
    if (!entry) return entry.error();
    const std::string id = desktop_entry_id(handler, scheme);
    // The icon first, so that the entry never names an icon that is not there yet.
    bool wrote_icon = false;
    for (const auto& icon : handler.icons) {
        auto wrote = write_if_changed(icon_file(handler, icon.size), icon.png);
        if (!wrote) return wrote.error();
        wrote_icon = wrote_icon || *wrote;
    }
    // The entry goes before mimeapps.list, so that the default does not name a desktop file that
    // is not there yet.
    auto wrote_entry = write_if_changed(handler.applications_dir / id, *entry);
    if (!wrote_entry) return wrote_entry.error();

    auto mimeapps = read_text(handler.mimeapps_list);
    // Going on with empty text here would replace the user's other associations with this single
    // entry.
    if (!mimeapps) return mimeapps.error();
    auto wrote_default = write_if_changed(handler.mimeapps_list,
                                          with_default_handler(*mimeapps, "x-scheme-handler/" + scheme, id));
    if (!wrote_default) return wrote_default.error();
    return wrote_icon || *wrote_entry || *wrote_default;
}

}  // namespace korvel::deep_link
