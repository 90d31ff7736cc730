#pragma once
// The system file store with a count of the reads and rewrites of each file; installed
// for the lifetime of the object.
#include "platform/file_io.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace tq580::test {

class CountingFileStore final : public ini::FileStore {
  public:
    CountingFileStore() { ini::InstallFileStore(this); }
    ~CountingFileStore() override { platform::UseSystemFileStore(); }
    CountingFileStore(const CountingFileStore&) = delete;
    CountingFileStore& operator=(const CountingFileStore&) = delete;

    FileStatus read(const std::filesystem::path& file, std::string& bytes) override {
        {
            std::lock_guard lock(mutex_);
            ++reads_[file.filename().string()];
        }
        return platform::ReadWholeFile(file, bytes);
    }
    FileStatus update(const std::filesystem::path& file, const ini::FileEdit& edit,
                      ini::Durability durability) override {
        auto result = platform::UpdateFile(
            file,
            [&](const std::optional<std::string>& current) {
                auto updated = edit(current);
                if (updated) {
                    std::lock_guard lock(mutex_);
                    ++rewrites_[file.filename().string()];
                    if (durability == ini::Durability::Durable) ++durableRewrites_[file.filename().string()];
                }
                return updated;
            },
            durability);
        return result;
    }

    // Rewrites of files of that name since the last reset().
    int rewrites(const std::string& name) {
        std::lock_guard lock(mutex_);
        return rewrites_[name];
    }
    // Of those, the rewrites that asked to survive a power loss.
    int durableRewrites(const std::string& name) {
        std::lock_guard lock(mutex_);
        return durableRewrites_[name];
    }
    // Whole-file reads of files of that name since the last reset().
    int reads(const std::string& name) {
        std::lock_guard lock(mutex_);
        return reads_[name];
    }
    void reset() {
        std::lock_guard lock(mutex_);
        rewrites_.clear();
        durableRewrites_.clear();
        reads_.clear();
    }

  private:
    std::mutex mutex_;
    std::map<std::string, int> rewrites_;
    std::map<std::string, int> durableRewrites_;
    std::map<std::string, int> reads_;
};

} // namespace tq580::test
