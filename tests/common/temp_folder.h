#pragma once
// A fresh folder per test, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_io.h"

namespace tq580::test {

class TempFolder {
  public:
    TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}
    // In `base`, e.g. a memory file system for tests that write a lot.
    explicit TempFolder(const std::filesystem::path& base) {
        std::string pattern = (base / "tq580-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(std::string_view name) const { return path_ / name; }
    std::filesystem::path operator/(std::string_view name) const { return file(name); }

    // Writes `bytes` as they are (no INI layer) to path() + relative, making
    // folders as needed, and returns the file's path.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const {
        const auto target = path_ / std::filesystem::path(relative).relative_path();
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return target;
    }

  private:
    std::filesystem::path path_;
};

// The file's bytes, or "<missing>".
inline std::string ReadAll(const std::filesystem::path& file) {
    return platform::ReadFile(file).value_or("<missing>");
}

} // namespace tq580::test
