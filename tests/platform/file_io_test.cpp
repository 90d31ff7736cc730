// The system file store: what a write may replace, what a read accepts, and
// that nothing is left beside the file.
#include "platform/file_io.h"

#include "tests/common/other_user.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace tq580::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempFolder;

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Runs `op` and waits at most 5 s for it. An operation that blocks on the
// FIFO `pipe` is released by opening the pipe's other end, so a failing test
// ends instead of hanging.
template <typename T> std::optional<T> Within5s(const std::function<T()>& op, const fs::path& pipe) {
    std::packaged_task<T()> task(op);
    auto result = task.get_future();
    std::thread runner(std::move(task));
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // A reader blocked in open() goes on once a writer has come and gone,
        // and then reads the end of the pipe.
        int end = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
        if (end >= 0) ::close(end);
        result.wait();
        runner.join();
        return std::nullopt;
    }
    runner.join();
    return result.get();
}

class FileStoreTest : public ::testing::Test {
  protected:
    TempFolder folder;
};

TEST_F(FileStoreTest, WriteReplacesWhatALinkPointsToAndKeepsTheLink) {
    fs::create_directories(folder / "real");
    const auto target = folder.write("real/config.ini", "old");
    const struct {
        const char* link;
        fs::path pointsTo;
    } cases[] = {
        {"absolute.ini", target},
        {"relative.ini", "real/config.ini"},
        {"chain.ini", "absolute.ini"}, // a link to a link
    };
    for (const auto& c : cases) {
        fs::create_symlink(c.pointsTo, folder / c.link);
        const std::string bytes = std::string("through ") + c.link;
        ASSERT_TRUE(WriteFileAtomically(folder / c.link, bytes)) << c.link;
        EXPECT_TRUE(fs::is_symlink(folder / c.link)) << c.link;
        EXPECT_EQ(fs::read_symlink(folder / c.link), c.pointsTo);
        EXPECT_EQ(ReadAll(target), bytes);
    }
    // A link to nothing yet: the file it names is created, the link stays.
    fs::create_symlink("real/new.ini", folder / "dangling.ini");
    ASSERT_TRUE(WriteFileAtomically(folder / "dangling.ini", "made"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.ini"));
    EXPECT_EQ(ReadAll(folder / "real/new.ini"), "made");
}

TEST_F(FileStoreTest, WriteRefusesWhatIsNotARegularFileAndLeavesItAlone) {
    fs::create_directory(folder / "dir.ini");
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", folder / "null.ini");
    fs::create_symlink("dir.ini", folder / "to-dir.ini");
    for (const char* name : {"dir.ini", "fifo.ini", "null.ini", "to-dir.ini"}) {
        const auto path = folder / name;
        const mode_t before = ModeOf(path);
        bool edited = false;
        auto result = Within5s<FileStatus>(
            [&] {
                return UpdateFile(path, [&](const std::optional<std::string>&) {
                    edited = true;
                    return std::optional<std::string>("x");
                });
            },
            folder / "fifo.ini");
        ASSERT_TRUE(result) << name << ": the write hung";
        EXPECT_EQ(result->error, FileError::NotRegular) << name << ": " << result->message;
        EXPECT_NE(result->message.find("not a regular file"), std::string::npos) << result->message;
        EXPECT_FALSE(edited) << name;
        EXPECT_EQ(ModeOf(path), before) << name << " was replaced";
    }
    EXPECT_EQ(fs::read_symlink(folder / "null.ini"), "/dev/null");
    EXPECT_EQ(Names(folder.path()),
              (std::vector<std::string>{"dir.ini", "fifo.ini", "null.ini", "to-dir.ini"}));
}

TEST_F(FileStoreTest, WriteRefusesAReadOnlyFileAndKeepsTheModeOfOthers) {
    const auto readOnly = folder.write("ro.ini", "kept");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    auto refused = WriteFileAtomically(readOnly, "lost");
    EXPECT_EQ(refused.error, FileError::ReadOnly) << refused.message;
    EXPECT_NE(refused.message.find("read-only"), std::string::npos) << refused.message;
    EXPECT_EQ(ReadAll(readOnly), "kept");
    EXPECT_EQ(ModeOf(readOnly) & 07777, 0440u);

    for (mode_t mode : {0600u, 0640u, 0664u, 0620u}) {
        const auto path = folder.write("mode.ini", "a");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        struct stat before {};
        ::stat(path.c_str(), &before);
        ASSERT_TRUE(WriteFileAtomically(path, "b"));
        struct stat after {};
        ::stat(path.c_str(), &after);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_NE(after.st_ino, before.st_ino); // replaced, not rewritten in place
        fs::remove(path);
    }
}

// An access ACL as the kernel stores it: version 2, then (tag, perm, id)
// entries. This one lets uid 4242 read and write a 0600 file.
std::string AclGrantingUser4242() {
    std::string acl;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    const struct {
        uint16_t tag, perm;
        uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x02, 6, 4242},
                   {0x04, 0, 0xFFFFFFFF},
                   {0x10, 6, 0xFFFFFFFF},
                   {0x20, 0, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return acl;
}

std::optional<std::string> Attribute(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::nullopt : std::optional<std::string>(std::string(value, static_cast<size_t>(n)));
}

TEST_F(FileStoreTest, WriteKeepsTheExtendedAttributesAndAclOfTheFile) {
    const auto path = folder.write("config.ini", "a");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const std::string acl = AclGrantingUser4242();
    const struct {
        const char* name;
        std::string value;
    } attributes[] = {{"user.tq580.note", "kept"}, {"system.posix_acl_access", acl}};
    std::vector<const char*> set;
    for (const auto& a : attributes) {
        if (::setxattr(path.c_str(), a.name, a.value.data(), a.value.size(), 0) == 0)
            set.push_back(a.name);
        else
            ASSERT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << a.name << ": " << std::strerror(errno);
    }
    if (set.empty()) GTEST_SKIP() << "the temporary folder's file system keeps no attributes";
    const mode_t before = ModeOf(path) & 07777;
    ASSERT_TRUE(WriteFileAtomically(path, "b"));
    EXPECT_EQ(ReadAll(path), "b");
    EXPECT_EQ(ModeOf(path) & 07777, before);
    for (const auto& a : attributes) {
        if (std::find(set.begin(), set.end(), a.name) == set.end()) continue;
        EXPECT_EQ(Attribute(path, a.name), std::optional<std::string>(a.value)) << a.name;
    }
    // A new file takes none from anywhere.
    ASSERT_TRUE(WriteFileAtomically(folder / "new.ini", "c"));
    EXPECT_FALSE(Attribute(folder / "new.ini", "user.tq580.note"));
}

TEST_F(FileStoreTest, ReadTakesRegularFilesUpToTheLimitAndNeverWaits) {
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const auto large = folder.write("large", "");
    fs::resize_file(large, ini::MaxFileBytes + 1); // sparse: cheap to make
    const auto limit = folder.write("limit", "");
    fs::resize_file(limit, ini::MaxFileBytes);
    const struct {
        fs::path path;
        FileError error;
    } cases[] = {
        {folder / "fifo", FileError::NotRegular}, {"/dev/zero", FileError::NotRegular},
        {folder.path(), FileError::NotRegular},   {large, FileError::TooLarge},
        {folder / "missing", FileError::Missing}, {limit, FileError::None},
    };
    for (const auto& c : cases) {
        auto result = Within5s<std::pair<FileStatus, std::size_t>>(
            [&] {
                std::string bytes;
                auto read = ReadWholeFile(c.path, bytes);
                return std::pair(read, bytes.size());
            },
            folder / "fifo");
        ASSERT_TRUE(result) << c.path << ": the read hung";
        EXPECT_EQ(result->first.error, c.error) << c.path << ": " << result->first.message;
        if (c.error == FileError::None) {
            EXPECT_EQ(result->second, ini::MaxFileBytes);
        }
        if (c.error == FileError::TooLarge) {
            EXPECT_NE(result->first.message.find("16 MiB"), std::string::npos) << result->first.message;
        }
    }
}

TEST_F(FileStoreTest, NothingIsLeftBesideTheFileAndOldLockFilesGo) {
    ASSERT_TRUE(WriteFileAtomically(folder / "config.ini", "a"));
    ASSERT_TRUE(UpdateFile(folder / "config.ini", [](const std::optional<std::string>& current) {
        return std::optional<std::string>(*current + "b");
    }));
    EXPECT_EQ(ReadAll(folder / "config.ini"), "ab");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"config.ini"});

    // What older versions left: an empty lock file per written file. Only an
    // empty regular file goes; anything else of that name stays.
    folder.write("config.ini.lock", "");
    folder.write("Macro_EN.dat", "m");
    folder.write("Macro_EN.dat.lock", "not empty");
    fs::create_directory(folder / "Macro_CN.dat.lock");
    folder.write("Macro_CN.dat", "m");
    for (const char* name : {"config.ini", "Macro_EN.dat", "Macro_CN.dat"})
        ASSERT_TRUE(WriteFileAtomically(folder / name, "new")) << name;
    EXPECT_EQ(Names(folder.path()),
              (std::vector<std::string>{"Macro_CN.dat", "Macro_CN.dat.lock", "Macro_EN.dat",
                                        "Macro_EN.dat.lock", "config.ini"}));
}

// Runs `op` on a thread and waits at most 5 s for it; `release` then frees
// whatever it waits on, so a failing test ends instead of hanging.
std::optional<FileStatus> FinishesWithin5s(const std::function<FileStatus()>& op,
                                           const std::function<void()>& release) {
    std::packaged_task<FileStatus()> task(op);
    auto result = task.get_future();
    std::thread runner(std::move(task));
    const bool finished = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!finished) release();
    runner.join();
    if (!finished) return std::nullopt;
    return result.get();
}

TEST_F(FileStoreTest, AnotherUserHoldingTheFolderLockCannotHoldASaveUp) {
    const auto uid = test::OtherUserUid();
    if (!uid) GTEST_SKIP() << test::kNeedsRoot;
    // A folder others may read, as the program folder (0755) or an export folder.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const auto path = folder.write("config.ini", "0");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string dir = folder.path().string();
    test::OtherUserProcess holder(*uid, [&] {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
        [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
        ::pause();
        return 0;
    });
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not lock the folder";
    ::close(ready[0]);

    for (int i = 1; i <= 3; ++i) {
        auto result = FinishesWithin5s(
            [&] {
                return UpdateFile(path, [](const std::optional<std::string>& current) {
                    return std::optional<std::string>(std::to_string(std::stoi(*current) + 1));
                });
            },
            [&] { holder.stop(); });
        ASSERT_TRUE(result) << "save " << i << " waited on the other user's lock";
        EXPECT_TRUE(*result) << result->message;
    }
    EXPECT_EQ(ReadAll(path), "3");
}

// Runs `body` in a forked child and waits at most 10 s for it: a writer that
// deadlocks on itself cannot be freed, only killed. True when `body` returned
// true in time.
bool ChildSucceedsWithin10s(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    for (int waited = 0; waited < 1000; ++waited) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

TEST_F(FileStoreTest, ALinkRetargetedWithinItsFolderDuringTheWaitIsFollowed) {
    const auto a = folder.write("real/a.ini", "old");
    const auto b = folder.write("real/b.ini", "old");
    const auto link = folder / "config.ini";
    fs::create_symlink("real/a.ini", link);
    const auto real = (folder / "real").string();
    // Another writer holds the folder while the link moves to a file beside
    // its old target; the waiting save must not end up waiting on itself.
    EXPECT_TRUE(ChildSucceedsWithin10s([&] {
        const int held = ::open(real.c_str(), O_RDONLY | O_DIRECTORY);
        if (held < 0 || ::flock(held, LOCK_EX) != 0) return false;
        auto save = std::async(std::launch::async, [&] { return WriteFileAtomically(link, "new"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fs::remove(link);
        fs::create_symlink("real/b.ini", link);
        ::close(held);
        if (!save.get()) return false;
        // Either file, as the save happened before or after the move; never both.
        return (ReadAll(a) == "new") != (ReadAll(b) == "new");
    })) << "the save hung or failed";
}

TEST_F(FileStoreTest, ConcurrentUpdatesOfOneFileLoseNothingAcrossReplacements) {
    // Each update replaces the file (a new inode); a writer that waited on the
    // old one must start again on the new one.
    const auto path = folder / "count";
    ASSERT_TRUE(WriteFileAtomically(path, "0"));
    auto add = [&] {
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(UpdateFile(path, [](const std::optional<std::string>& current) {
                return std::optional<std::string>(std::to_string(std::stoi(*current) + 1));
            }));
    };
    std::thread a(add), b(add), c(add);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(ReadAll(path), "120");
}

} // namespace
} // namespace tq580::platform
