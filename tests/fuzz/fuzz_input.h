#pragma once
// Splitting one fuzz input into the pieces a target needs, and the files
// the INI layer reads and writes, kept in memory.
#include "ini/file_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tq580::fuzz {

// Reads the input front to back; past the end every read gives zeros or "".
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : text_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (text_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(text_.front());
        text_.remove_prefix(1);
        return b;
    }
    // A piece of up to `max` bytes, its length taken from the next byte.
    std::string_view piece(std::size_t max = 255) {
        const std::size_t n = std::min<std::size_t>({byte(), max, text_.size()});
        const auto out = text_.substr(0, n);
        text_.remove_prefix(n);
        return out;
    }
    std::string_view rest() {
        const auto out = text_;
        text_ = {};
        return out;
    }

  private:
    std::string_view text_;
};

// The INI layer's files, in memory: no disk in the loop, and every run
// starts from the files it puts there itself.
class MemoryFileStore final : public ini::FileStore {
  public:
    FileStatus read(const std::filesystem::path& file, std::string& bytes) override {
        const auto it = files_.find(file.string());
        if (it == files_.end()) return FileStatus::Failure(FileError::Missing, "missing " + file.string());
        bytes = it->second;
        return {};
    }
    FileStatus update(const std::filesystem::path& file, const ini::FileEdit& edit,
                      ini::Durability) override {
        const auto it = files_.find(file.string());
        const auto next = edit(it == files_.end() ? std::nullopt : std::optional<std::string>(it->second));
        if (next) files_[file.string()] = *next;
        return {};
    }
    void put(const std::filesystem::path& file, std::string_view bytes) { files_[file.string()] = bytes; }
    std::optional<std::string> bytes(const std::filesystem::path& file) const {
        const auto it = files_.find(file.string());
        return it == files_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

  private:
    std::map<std::string, std::string> files_;
};

// The store, installed for every INI operation of the run.
inline MemoryFileStore& Files() {
    static MemoryFileStore store;
    static const bool installed = (ini::InstallFileStore(&store), true);
    (void)installed;
    return store;
}

// Invariant checks that must hold for every input: a failure is a finding.
#define TQ580_FUZZ_CHECK(condition)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

} // namespace tq580::fuzz
