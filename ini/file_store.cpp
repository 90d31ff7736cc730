/*
 * Keeps one process-wide pointer to the FileStore that Files() hands out. Until a store is
 * installed, or after nullptr is installed, Files() returns a fallback whose read and update fail
 * with NoFileStore, naming the file. The release store and acquire load let a thread that sees the
 * pointer also see the store as it was built.
 */
#include "ini/file_store.h"

#include <atomic>

namespace tq580::ini {
namespace {

// Fails everything, so a program that forgot to install a store says so.
class NoFileStore final : public FileStore {
  public:
    FileStatus read(const std::filesystem::path& file, std::string&) override { return Failure(file); }
    FileStatus update(const std::filesystem::path& file, const FileEdit&, Durability) override {
        return Failure(file);
    }

  private:
    static FileStatus Failure(const std::filesystem::path& file) {
        return FileStatus::Failure(FileError::NoFileStore,
                                   "cannot reach " + file.string() + ": no file store installed");
    }
};

// A namespace-scope instance, so the fallback reference from Files() stays valid for the program's
// life.
NoFileStore noStore;
std::atomic<FileStore*> installed{nullptr};

} // namespace

void InstallFileStore(FileStore* store) {
    installed.store(store, std::memory_order_release);
}

FileStore& Files() {
    FileStore* store = installed.load(std::memory_order_acquire);
    return store ? *store : noStore;
}

} // namespace tq580::ini
