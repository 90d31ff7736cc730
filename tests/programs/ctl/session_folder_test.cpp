// The private session folder that holds the instance lock and the emulated
// mouse's socket: a folder someone else made or left open is never used, and
// the program says so and carries on in a private one.
#include "platform/instance_lock.h"
#include "tests/common/other_user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh mkdtemp root in which the usual folder and the fallback
// root/home/.cache/tq580-host are only paths; the fallback's parent .cache is not made, so each
// test sees how a missing parent is created.
class SessionFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array;
        // a null return stops the test before root_ is set.
        char pattern[] = "/tmp/tq580-session-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        usual_ = (root_ / "usual").string();
        fallback_ = (root_ / "home" / ".cache" / "tq580-host").string();
        fs::create_directory(root_ / "home");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed cleanup in ec instead of throwing from
        // TearDown.
        fs::remove_all(root_, ec);
    }

    static mode_t ModeOf(const std::string& path) {
        struct stat st {};
        // lstat gives a symlink's own mode rather than its target's; masking with 07777 drops the
        // file type bits, so a private folder gives 0700u, and a missing path gives 0.
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    fs::path root_;
    std::string usual_;
    std::string fallback_;
};

TEST_F(SessionFolderTest, UsesTheUsualFolderOnlyWhenItIsPrivate) {
    // says is the text that must follow the usual path in the notice, e.g. "…/usual is open to
    // other users (mode 0755, not 0700)".
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare; // makes `usual` as found
        const char* says;                                // in the notice; null: the usual one is used
    };
    // Changing a folder's owner to another uid needs root, so without such a user that case is
    // left out and the test is marked skipped after the others have run.
    const auto other = test::OtherUserUid();
    std::vector<Case> cases = {
        {"missing: made private", [](const std::string&) {}, nullptr},
        {"private already", [](const std::string& p) { fs::create_directory(p), ::chmod(p.c_str(), 0700); },
         nullptr},
        {"open to others", [](const std::string& p) { fs::create_directory(p), ::chmod(p.c_str(), 0755); },
         "is open to other users (mode 0755, not 0700)"},
        {"group-writable", [](const std::string& p) { fs::create_directory(p), ::chmod(p.c_str(), 0770); },
         "is open to other users (mode 0770"},
        {"a file", [](const std::string& p) { std::ofstream(p) << "x"; }, "is not a folder"},
        {"a link to a private folder",
         [this](const std::string& p) {
             // The link's target is private, so being a link is the only thing that can make the
             // usual path refused.
             fs::create_directory(root_ / "elsewhere");
             ::chmod((root_ / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(root_ / "elsewhere", p);
         },
         "is not a folder"},
    };
    if (other)
        cases.push_back({"another user's",
                         [other](const std::string& p) {
                             fs::create_directory(p);
                             ::chmod(p.c_str(), 0700);
                             // A failed ASSERT here leaves only the lambda; the failure is
                             // recorded and the checks after prepare still run.
                             ASSERT_EQ(::chown(p.c_str(), *other, *other), 0);
                         },
                         "belongs to another user (uid "});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Clearing usual and home before each case keeps a fallback made by an earlier case from
        // passing the mode checks below.
        fs::remove_all(root_ / "usual", ec);
        fs::remove_all(root_ / "home", ec);
        fs::create_directory(root_ / "home");
        c.prepare(usual_);
        // A private usual folder, existing or newly made, is chosen with an empty notice; any
        // refusal chooses the fallback and names both paths in the notice.
        const auto choice = ChooseSessionFolder(usual_, fallback_);
        if (c.says == nullptr) {
            EXPECT_EQ(choice.folder, usual_);
            EXPECT_EQ(choice.notice, "");
            EXPECT_EQ(ModeOf(usual_), 0700u);
            continue;
        }
        EXPECT_EQ(choice.folder, fallback_);
        EXPECT_NE(choice.notice.find(usual_ + " " + c.says), std::string::npos) << choice.notice;
        EXPECT_NE(choice.notice.find("using " + fallback_ + " instead"), std::string::npos) << choice.notice;
        EXPECT_EQ(ModeOf(fallback_), 0700u);
        // .cache did not exist before this case, so its 0700 mode shows that ChooseSessionFolder
        // made it.
        EXPECT_EQ(ModeOf((root_ / "home" / ".cache").string()), 0700u) << "a missing parent is made private";
        // The same rule finds the same folder again.
        EXPECT_EQ(ChooseSessionFolder(usual_, fallback_).folder, fallback_);
    }
    // The skip comes after the loop so the cases that need no root still count as run.
    if (!other) GTEST_SKIP() << "another user's folder: " << test::kNeedsRoot;
}

TEST_F(SessionFolderTest, BothRefusedGivesNoFolderAndSaysWhy) {
    // 0777 refuses the usual folder and a plain file at the fallback path refuses that too, so the
    // notice must give a reason for each.
    fs::create_directory(usual_);
    ::chmod(usual_.c_str(), 0777);
    fs::create_directories(fs::path(fallback_).parent_path());
    std::ofstream(fallback_) << "x";
    const auto choice = ChooseSessionFolder(usual_, fallback_);
    EXPECT_EQ(choice.folder, "");
    EXPECT_NE(choice.notice.find(usual_ + " is open to other users"), std::string::npos) << choice.notice;
    EXPECT_NE(choice.notice.find(fallback_ + " is not a folder"), std::string::npos) << choice.notice;

    // With an empty fallback path there is nothing to fall back to, and the notice says there is
    // no home folder.
    const auto noHome = ChooseSessionFolder(usual_, "");
    EXPECT_EQ(noHome.folder, "");
    EXPECT_NE(noHome.notice.find("no home folder"), std::string::npos) << noHome.notice;
}

// Without XDG_RUNTIME_DIR the usual folder is tq580-<uid> in $TMPDIR (/tmp),
// and the fallback lies in the home's cache.
TEST_F(SessionFolderTest, EnvironmentRuleWithoutRuntimeFolder) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    // std::optional keeps an unset variable apart from an empty one, so each is restored exactly
    // as found.
    std::vector<Saved> saved;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME", "XDG_CACHE_HOME"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("TMPDIR", root_.c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);

    // With no XDG_RUNTIME_DIR and TMPDIR at root_, the expected usual folder is
    // root_/tq580-<euid>.
    const std::string usual = (root_ / ("tq580-" + std::to_string(::geteuid()))).string();
    EXPECT_EQ(SessionFolder(), usual);
    EXPECT_EQ(InstanceLockFile(), usual + "/CZEP_VIdedaApp.lock");

    ::chmod(usual.c_str(), 0755); // squatted
    const auto choice = FindSessionFolder();
    EXPECT_EQ(fs::path(choice.folder).parent_path(), root_ / "home" / ".cache");
    EXPECT_EQ(fs::path(choice.folder).filename().string().rfind("tq580-", 0), 0u) << choice.folder;
    // The lock file moves with the chosen folder, so it is never placed in the refused one.
    EXPECT_EQ(InstanceLockFile(), choice.folder + "/CZEP_VIdedaApp.lock");

    // Every check above is an EXPECT, so this restore is reached whatever they find.
    for (const auto& s : saved) {
        if (s.value)
            ::setenv(s.name, s.value->c_str(), 1);
        else
            ::unsetenv(s.name);
    }
}

// `tq580ctl run` in a session whose usual folder is squatted: it names the
// problem and runs from the fallback (here it then stops for want of a mouse),
// instead of claiming that tq580 is already running.
TEST_F(SessionFolderTest, RunNamesASquattedFolderAndCarriesOn) {
    fs::create_directories(root_ / "prog");
    // The program gets its own copy of the data folder under root_, given by --dir.
    fs::copy(fs::path(TQ580_SOURCE_DIR) / "data", root_ / "prog", fs::copy_options::recursive);
    const auto other = test::OtherUserUid();
    fs::create_directory(usual_);
    // As root the folder is private but owned by another user; otherwise it is refused for being
    // 0755.
    if (other) {
        ::chmod(usual_.c_str(), 0700);
        ASSERT_EQ(::chown(usual_.c_str(), *other, *other), 0);
    } else {
        ::chmod(usual_.c_str(), 0755);
    }
    // XDG_RUNTIME_DIR=root_ makes root_/tq580 the usual folder.
    fs::rename(usual_, root_ / "tq580");
    // An empty XDG_CACHE_HOME puts the fallback under HOME/.cache; 2>&1 brings the notices into
    // the captured output; no socket exists at none.sock, so the run stops after choosing its
    // folder.
    const std::string command =
        "cd / && env XDG_RUNTIME_DIR=" + root_.string() + " HOME=" + (root_ / "home").string() +
        " XDG_CACHE_HOME= " + TQ580_PROGRAM_DIR + "/tq580ctl --dir " + (root_ / "prog").string() +
        " --emulator " + (root_ / "none.sock").string() + " --no-desktop run 2>&1";
    std::string output;
    // The whole output is read until the child closes it; pclose's exit status is not checked.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    // A refused usual folder must not be taken for a lock held by a running instance.
    EXPECT_EQ(output.find("already running"), std::string::npos) << output;
    EXPECT_NE(output.find((root_ / "tq580").string() + (other ? " belongs to another user" : " is open to")),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("using " + (root_ / "home" / ".cache").string()), std::string::npos) << output;
    // Reaching the search for the emulated mouse shows the run carried on past the folder choice.
    EXPECT_NE(output.find("no tq580-emu answers"), std::string::npos) << "it went on to look for the mouse";
}

} // namespace
} // namespace tq580::platform
