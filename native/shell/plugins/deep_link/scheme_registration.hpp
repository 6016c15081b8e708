#pragma once
// Registers the application as the current user's handler of its link schemes: an XDG
// desktop entry that names the scheme's MIME type and the application's icon, the icon in the
// user's icon theme, and the default handler in mimeapps.list. Files are rewritten only when
// their content would change.

#include "korvel/shell/app.hpp"
#include "korvel/shell/result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::deep_link {

struct SchemeHandler {
    std::filesystem::path applications_dir;  // $XDG_DATA_HOME/applications
    std::filesystem::path mimeapps_list;     // $XDG_CONFIG_HOME/mimeapps.list
    std::string identifier;                  // names the desktop entry
    std::string display_name;
    std::filesystem::path executable;
    // The icon in each size, installed as <icons_dir>/NxN/apps/<identifier>.png and named by the
    // entry; none: the entry names no icon.
    struct Icon {
        int size = 0;
        std::string png;
    };
    std::vector<Icon> icons;
    std::filesystem::path icons_dir;  // $XDG_DATA_HOME/icons/hicolor
};

// The handler for this application, from the folder resolver.
SchemeHandler handler_for(const shell::App& app);

std::string desktop_entry_id(const SchemeHandler& handler, const std::string& scheme);

// Where the icon of `size` pixels is installed.
std::filesystem::path icon_file(const SchemeHandler& handler, int size);

// The executable as the program part of an Exec line: quoted and escaped, so that blanks,
// quotes, "$" and "%" in the path are taken literally. Fails for a path with a line break.
shell::Result<std::string> exec_program(const std::filesystem::path& executable);

shell::Result<std::string> desktop_entry(const SchemeHandler& handler, const std::string& scheme);

// `mimeapps` with `mime_type` defaulting to `desktop_id` in [Default Applications]; every
// other line is kept as it was.
std::string with_default_handler(const std::string& mimeapps, const std::string& mime_type,
                                 const std::string& desktop_id);

// Returns whether any file was written.
shell::Result<bool> register_scheme(const SchemeHandler& handler, const std::string& scheme);

}  // namespace korvel::deep_link
