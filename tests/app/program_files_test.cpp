// Where the program's files lie: the portable and installed layouts, the one
// way a file name is formed, and the user's files copied at first start.
#include "app/program_files.h"
#include "ini/folder_path.h"
#include "platform/program_folder.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempFolder;

// Put creates any missing parent folders first, so a fixture can place a file deep in a tree that
// does not exist yet. Binary mode keeps the bytes exact, so later ReadAll comparisons see each
// "\n" as written.
void Put(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Lists only the direct entries of a folder, not those of subfolders. The tests use it to prove
// that nothing but the expected files was left behind.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The cases show that FileInFolder joins folder and name as text, not as
// std::filesystem::operator/ would. A leading slash on the name does not discard the folder:
// "/opt/tq580/" + "/skins" gives "/opt/tq580/skins". An empty folder yields a path at the root: ""
// + "config.ini" gives "/config.ini". A ".." in the name stays unresolved.
TEST(FileInFolder, JoinsAsTextAndKeepsTheRootAbsolute) {
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"/opt/tq580", "config.ini", "/opt/tq580/config.ini"},
        {"/opt/tq580/", "/skins", "/opt/tq580/skins"},
        {"", "config.ini", "/config.ini"}, // an executable in the root folder
        {"", "/skins", "/skins"},
        {"/", "Macro_EN.dat", "/Macro_EN.dat"},
        {"prog", "advanced menu_mask.jpg", "prog/advanced menu_mask.jpg"},
        {"/usr/bin", "../share/tq580", "/usr/bin/../share/tq580"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileInFolder(c.folder, c.name).string(), c.path) << c.folder << " + " << c.name;
}

// Both "" and "/" as the root must give paths with a single leading slash, never "//". In these
// calls index 1 is the EN file and index 0 the CN file, for both userMacroFile and
// defaultMacroFile.
TEST(ProgramFiles, EveryFileOfAProgramInTheRootFolderIsInTheRootFolder) {
    for (const char* root : {"", "/"}) {
        const auto files = ProgramFiles::Portable(root);
        const fs::path paths[] = {files.settingsFile(),      files.userMacroFile(1),
                                  files.userMacroFile(0),    files.constMacroFile(),
                                  files.skinFolder(),        files.defaultMacroFile(1),
                                  files.defaultMacroFile(0), files.shippedFile("config.ini")};
        const char* expected[] = {"/config.ini",
                                  "/Macro_EN.dat",
                                  "/Macro_CN.dat",
                                  "/constMacro.dat",
                                  "/skins",
                                  "/skins/INI_EN/defMacro.dat",
                                  "/skins/INI_CN/defMacro.dat",
                                  "/config.ini"};
        // paths and expected are paired by position, so a path added to one array needs its
        // expected string at the same index in the other.
        for (std::size_t i = 0; i < std::size(paths); ++i)
            EXPECT_EQ(paths[i].string(), expected[i]) << "folder \"" << root << "\"";
    }
}

// With the third argument true, the settings and user macro files lie in the user folder. The
// constant and default macro files still come from the data folder. userFiles returns config, EN
// and CN in that order.
TEST(ProgramFiles, InstalledSplitsShippedAndUserFiles) {
    const ProgramFiles files{"/usr/share/tq580", "/home/me/.config/tq580", true};
    EXPECT_EQ(files.settingsFile(), "/home/me/.config/tq580/config.ini");
    EXPECT_EQ(files.userMacroFile(0), "/home/me/.config/tq580/Macro_CN.dat");
    EXPECT_EQ(files.constMacroFile(), "/usr/share/tq580/constMacro.dat");
    EXPECT_EQ(files.defaultMacroFile(1), "/usr/share/tq580/skins/INI_EN/defMacro.dat");
    EXPECT_EQ(files.userFiles(), (std::vector<fs::path>{"/home/me/.config/tq580/config.ini",
                                                        "/home/me/.config/tq580/Macro_EN.dat",
                                                        "/home/me/.config/tq580/Macro_CN.dat"}));
}

// A prefix in a temporary folder: <prefix>/bin and the shipped files where an
// install puts them.
class InstalledTree : public ::testing::Test {
  protected:
    void SetUp() override {
        bin_ = tmp_ / "usr/bin";
        fs::create_directories(bin_);
        // data_ is the folder that InstalledDataFromExecutable names relative to bin_. It is
        // normalized so it can equal the dataFolder that LocateProgramFiles reports. The shipped
        // macro files differ (macroNum 0 for EN, 1 for CN), so a test can tell which file was
        // copied where.
        data_ = FileInFolder(bin_, InstalledDataFromExecutable()).lexically_normal();
        Put(data_ / "config.ini", "[Init]\nCurConfig=1\n");
        Put(data_ / "Macro_EN.dat", "[Macros]\nmacroNum=0\n");
        Put(data_ / "Macro_CN.dat", "[Macros]\nmacroNum=1\n");
        // config_ is never created here, so locating and preparing must cope with a config home
        // that does not exist yet.
        config_ = tmp_ / "home/.config";
    }

    std::optional<ProgramFiles> locate(const fs::path& configHome) {
        // Clearing error_ first means each check sees only the message of this call.
        error_.clear();
        return LocateProgramFiles(bin_, configHome, error_);
    }

    TempFolder tmp_;
    fs::path bin_, data_, config_;
    std::string error_;
};

TEST_F(InstalledTree, TheLayoutIsDecidedByWhatLiesBesideTheExecutable) {
    // Installed: no config.ini beside the executable.
    auto files = locate(config_);
    ASSERT_TRUE(files) << error_;
    EXPECT_TRUE(files->installed);
    EXPECT_EQ(files->dataFolder, data_);
    EXPECT_EQ(files->userFolder, config_ / "tq580");

    // No place for the user's files: refused with a reason.
    EXPECT_FALSE(locate(""));
    EXPECT_NE(error_.find("HOME"), std::string::npos);

    // A config.ini that is no file does not make the folder portable.
    fs::create_directory(bin_ / "config.ini");
    EXPECT_TRUE(locate(config_)->installed);
    // The directory is removed before the real config.ini is written at the same path.
    fs::remove(bin_ / "config.ini");

    // A writable config.ini beside the executable: portable, everything there.
    tmp_.write("usr/bin/config.ini", "[Init]\n");
    files = locate(config_);
    ASSERT_TRUE(files);
    EXPECT_FALSE(files->installed);
    EXPECT_EQ(files->dataFolder, bin_);
    EXPECT_EQ(files->userFolder, bin_);

    // A fresh folder without shipped files anywhere: portable, as it stands.
    TempFolder fresh;
    // The fresh folder has no shipped files near it, so the locator falls back to a portable
    // layout rooted there.
    files = LocateProgramFiles(fresh.path(), config_, error_);
    ASSERT_TRUE(files);
    EXPECT_FALSE(files->installed);
    EXPECT_EQ(files->settingsFile(), fresh / "config.ini");
}

TEST_F(InstalledTree, ReadOnlyConfigBesideTheExecutableIsNotAPortableFolder) {
    // Root ignores permission bits, so a read-only file would still count as writable and the case
    // cannot be checked.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    tmp_.write("usr/bin/config.ini", "[Init]\n");
    // The file exists but is no longer writable by its owner, so it must not make the folder
    // portable.
    fs::permissions(bin_ / "config.ini", fs::perms::owner_read);
    EXPECT_TRUE(locate(config_)->installed);
}

TEST_F(InstalledTree, FirstStartCopiesTheUserFilesAndLaterStartsKeepThem) {
    const auto files = *locate(config_);
    const auto shippedBefore = ReadAll(data_ / "config.ini");

    // An empty string means success; any failure comes back as text.
    ASSERT_EQ(PrepareUserFiles(files), "");
    EXPECT_EQ(Names(files.userFolder), (std::set<std::string>{"config.ini", "Macro_CN.dat", "Macro_EN.dat"}))
        << "the three files and nothing else (no temporary file)";
    for (const auto& mine : files.userFiles())
        EXPECT_EQ(ReadAll(mine), ReadAll(files.shippedFile(mine.filename().string()))) << mine;
    // Masking with perms::all drops non-permission bits, so the check requires exactly owner read,
    // write and execute on the created folder.
    EXPECT_EQ(fs::status(files.userFolder).permissions() & fs::perms::all, fs::perms::owner_all);

    // The user's edits and a user's own removal of one file: the edit stays,
    // only the missing file comes back.
    tmp_.write("home/.config/tq580/config.ini", "[Init]\nCurConfig=3\n");
    fs::remove(files.userMacroFile(1));
    // The second run copies only the missing EN macro file and leaves the edited config.ini as it
    // is.
    ASSERT_EQ(PrepareUserFiles(files), "");
    EXPECT_EQ(ReadAll(files.settingsFile()), "[Init]\nCurConfig=3\n");
    EXPECT_EQ(ReadAll(files.userMacroFile(1)), "[Macros]\nmacroNum=0\n");
    EXPECT_EQ(ReadAll(data_ / "config.ini"), shippedBefore);
}

TEST_F(InstalledTree, UserFilesThatAreLinksOrNoFilesAreNeverReplaced) {
    const auto files = *locate(config_);
    fs::create_directories(files.userFolder);

    // A link to the user's own file elsewhere (a dotfiles repository) stays a link.
    const auto elsewhere = tmp_.write("dotfiles/config.ini", "[Init]\nCurConfig=4\n");
    // A link to an existing file counts as present: it stays a link and its target is not
    // overwritten.
    fs::create_symlink(elsewhere, files.settingsFile());
    ASSERT_EQ(PrepareUserFiles(files), "");
    EXPECT_TRUE(fs::is_symlink(files.settingsFile()));
    EXPECT_EQ(ReadAll(elsewhere), "[Init]\nCurConfig=4\n");

    struct Case {
        const char* what;
        void (*make)(const fs::path&);
    } cases[] = {
        {"a link to nothing", [](const fs::path& p) { fs::create_symlink("/nonexistent/tq580", p); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears whatever the previous case left, a link or a folder, before the next
        // entry is made.
        fs::remove_all(files.userMacroFile(0));
        c.make(files.userMacroFile(0));
        const auto error = PrepareUserFiles(files);
        // Each bad entry is reported with its full path. symlink_status inspects the entry itself,
        // not its target, so a regular file must not have been put in its place.
        EXPECT_NE(error.find(files.userMacroFile(0).string()), std::string::npos) << error;
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(files.userMacroFile(0))));
    }
}

TEST_F(InstalledTree, AMissingShippedFileOrAnUnwritableFolderIsReported) {
    const auto files = *locate(config_);
    // Without the shipped CN file, the error names it and no empty user copy is left behind.
    fs::remove(data_ / "Macro_CN.dat");
    auto error = PrepareUserFiles(files);
    EXPECT_NE(error.find("Macro_CN.dat"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(files.userMacroFile(0)));

    // home/file is a regular file, so no user folder can be created beneath it. The error must
    // name that path.
    tmp_.write("home/file", "");
    error = PrepareUserFiles(ProgramFiles{data_, tmp_ / "home/file/tq580", true});
    EXPECT_NE(error.find("home/file"), std::string::npos) << error;
}

TEST(ProgramFiles, APortableFolderIsLeftAsItIs) {
    TempFolder folder;
    // A portable folder gets nothing copied into it, even when the folder is empty.
    EXPECT_EQ(PrepareUserFiles(ProgramFiles::Portable(folder.path())), "");
    EXPECT_TRUE(Names(folder.path()).empty());
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
  public:
    void set(const char* name, const char* value) {
        // Only the first old value of each name is saved, so setting a name twice still restores
        // its value from before the scope.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // A null value unsets the variable rather than setting it to an empty string.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    // nullopt records that the variable was unset before the scope, so the destructor unsets it
    // again.
    std::map<std::string, std::optional<std::string>> saved_;
};

// An absolute XDG_CONFIG_HOME wins. A relative or empty one falls back to HOME + "/.config". A
// trailing slash on HOME gives no double slash, and HOME "/" gives "/.config".
TEST(UserConfigHome, FollowsTheXdgRules) {
    struct Case {
        const char* xdgConfigHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/cfg", "/home/me", "/cfg"},
        {"relative/cfg", "/home/me", "/home/me/.config"}, // relative values are ignored
        {"", "/home/me/", "/home/me/.config"},
        {nullptr, "/home/me", "/home/me/.config"},
        {nullptr, "/", "/.config"},
    };
    for (const auto& c : cases) {
        // A fresh ScopedEnv in each iteration restores the environment before the next case runs.
        ScopedEnv env;
        env.set("XDG_CONFIG_HOME", c.xdgConfigHome);
        env.set("HOME", c.home);
        EXPECT_EQ(platform::UserConfigHome(), c.expected) << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
    }
    // Without HOME, the password database's home.
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", nullptr);
    const auto fromPasswd = platform::UserConfigHome();
    // With HOME unset, the answer depends on the password database of the machine, so only its
    // form is checked: empty, or ending in "/.config".
    EXPECT_TRUE(fromPasswd.empty() || fromPasswd.ends_with("/.config")) << fromPasswd;
}

} // namespace
} // namespace tq580
