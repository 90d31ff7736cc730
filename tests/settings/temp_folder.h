#pragma once
// A fresh folder per test, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace tq580::test {

class TempFolder {
  public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tq580-settings-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(std::string_view name) const { return path_ / name; }

    // Writes bytes as they are (no INI layer) and returns the path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        auto target = file(name);
        platform::WriteFileAtomically(target, bytes);
        return target;
    }

  private:
    std::filesystem::path path_;
};

inline std::string ReadAll(const std::filesystem::path& file) {
    return platform::ReadFile(file).value_or("<missing>");
}

} // namespace tq580::test
