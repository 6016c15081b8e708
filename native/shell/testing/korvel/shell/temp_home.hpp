#pragma once
// A temporary home and data folder for tests of code that resolves the user's folders:
// HOME and XDG_DATA_HOME point into it while it lives, so make the App after it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace korvel::testkit {

class TempHome {
public:
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-fs-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        // Resolved, so the expected paths below are the ones the plugin reports.
        root_ = std::filesystem::canonical(pattern);
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(data());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", data().c_str(), 1);
    }
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path data() const { return root_ / "data"; }

    // Writes a file, making its folders.
    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path root_;
};

}  // namespace korvel::testkit
