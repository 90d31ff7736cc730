#pragma once
// Splitting one fuzz input into the pieces a target needs, and a scratch
// folder for the targets that must go through files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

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

// A private folder for the run's scratch files (removed at exit), on tmpfs
// when there is one so that the file path stays fast.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/tq580-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        static const std::string remove = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(remove, ec);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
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
