#pragma once
// The "updater" plugin: `check` asks the configured feed whether a newer version exists, and
// `download_and_install` fetches the package it named, verifies its minisign signature against
// the configured key over exactly the bytes received, and only then unpacks it in place of the
// install folder.

#include "korvel/shell/plugin.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace korvel::updater {

// Where the running program lives: its folder is what an update replaces.
struct InstallLocation {
    std::filesystem::path folder;
    std::string executable;  // file name inside the folder
};

// The folder and name of /proc/self/exe.
InstallLocation running_install();

std::unique_ptr<shell::Plugin> make_updater_plugin(InstallLocation install);

// The feed's versions: dotted numbers, each compared as a number; "1.2.3-x" ranks below
// "1.2.3". An error for text that is no version.
shell::Result<bool> is_newer_version(const std::string& offered, const std::string& running);

// What a package's signature vouches for: its trusted comment names the release in fields
// "version:<v>", "target:<t>" and "arch:<a>", separated by blanks or tabs, each once (other
// fields, as the minisign tool's own "timestamp:" and "file:", are ignored). The feed's
// version is not signed, so an offer is judged by these: they must name the offered version,
// this target and arch, and a version newer than `running`. The error says which failed.
shell::Result<void> check_signed_release(std::string_view trusted_comment, const std::string& offered,
                                         const std::string& running, std::string_view target, std::string_view arch);

}  // namespace korvel::updater
