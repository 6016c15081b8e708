#pragma once
// Showing files in the desktop's file manager: through the freedesktop file-manager interface
// (org.freedesktop.FileManager1 ShowItems on the session bus), which opens their folders with
// the items selected; where no file manager answers there, each folder that holds an item is
// opened with the desktop's default handler instead.

#include "korvel/shell/result.hpp"

#include <functional>
#include <string>
#include <vector>

namespace korvel::opener {

struct RevealRequest {
    std::vector<std::string> item_uris;    // file:// addresses of the items
    std::vector<std::string> folder_uris;  // the folders that hold them, each once
};

// Main thread only; `done` hears the outcome there.
void reveal_in_file_manager(RevealRequest request, std::function<void(shell::Result<void>)> done);

}  // namespace korvel::opener
