// The three programs' command lines as a user and a script meet them:
// --version, --help and a mistyped option answered before anything else
// (the window's without a display), one table of exit statuses in the
// manual pages, and the shell completion of tq580ctl.
#include "tests/common/emulator_test.h"
#include "tools/tq580/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace tq580::test {
namespace {

// The build's program folder: every program under test is started from here, never from PATH.
const std::string kBin = TQ580_PROGRAM_DIR;
// The source tree, where the manual page sources and the completion scripts are read.
const fs::path kSource = TQ580_SOURCE_DIR;

// The window's parser is called directly, with no process started, so each case only checks
// whether it runs or what it answers with which status.
TEST(WindowCommandLine, TakesItsOwnAndQtsOptionsAndNamesAnythingElse) {
    using window::ParseCommandLine;
    // A status of -1 means the line must run; any other status must not run and its text must
    // contain `says`.
    const struct {
        std::vector<std::string> args;
        int status; // -1: runs
        const char* says;
    } cases[] = {
        {{}, -1, ""},
        {{"--tray", "--dir", "/f", "--emulator", "/s"}, -1, ""},
        {{"-platform", "offscreen", "--tray"}, -1, ""},
        {{"--platform=xcb", "-style", "fusion", "-reverse", "-qwindowgeometry", "800x600"}, -1, ""},
        {{"--help"}, 0, "usage: tq580 [--tray]"},
        {{"--dir", "--help"}, -1, ""}, // a folder spelled --help
        {{"--tray", "--version"}, 0, "tq580 9.8\n"},
        {{"--bogus"}, 2, "tq580: unknown option --bogus (see tq580 --help)\n"},
        {{"-x"}, 2, "unknown option -x"},
        {{"stray"}, 2, "unexpected argument stray"},
        {{"--dir"}, 2, "--dir needs a value"},
        {{"-platform"}, 2, "-platform needs a value"},
    };
    // `joined` spells the arguments out in every failure message, so a failing case can be told
    // apart from the others.
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        // The version is passed in as "9.8", which is why the --version case expects exactly
        // "tq580 9.8\n".
        const auto line = ParseCommandLine(c.args, "9.8");
        // A running line carries no answer, so only `run` is checked; its text is still printed if
        // it fails.
        if (c.status < 0) {
            ASSERT_TRUE(line.run) << joined << line.text;
            continue;
        }
        EXPECT_FALSE(line.run) << joined;
        EXPECT_EQ(line.status, c.status) << joined;
        EXPECT_NE(line.text.find(c.says), std::string::npos) << joined << ": " << line.text;
    }
    // Mixed with Qt's own "-platform offscreen", the tool's options still land in the parsed run,
    // and the Qt option is marked as named.
    const auto line = ParseCommandLine({"--tray", "--dir", "/f", "-platform", "offscreen"}, "1");
    ASSERT_TRUE(line.run);
    EXPECT_TRUE(line.run->tray);
    EXPECT_EQ(line.run->folder, "/f");
    EXPECT_TRUE(line.run->platformNamed);
}

// Each answered with its status before a display, a mouse or a program
// folder is needed: no abort, the option named.
TEST(Programs, AnswerVersionHelpAndMistakesBeforeAnythingElse) {
    // Unsetting the display variables and the emulator socket makes "tq580 " reach its no-display
    // answer (status 1), and shows that every other answer comes before a display is needed.
    const std::string bare = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TQ580_EMULATOR ";
    const std::string version = TQ580_VERSION;
    const struct {
        std::string line;
        int status;
        std::string says;
    } cases[] = {
        {"tq580ctl --version", 0, "tq580ctl " + version + "\n"},
        {"tq580-emu --version", 0, "tq580-emu " + version + "\n"},
        {"tq580 --version", 0, "tq580 " + version + "\n"},
        {"tq580 --help", 0, "Exit status: 0 success"},
        {"tq580ctl --bogus show", 2, "tq580ctl: unknown option --bogus"},
        {"tq580ctl bogus", 2, "tq580ctl: unknown command bogus"},
        {"tq580-emu --bogus", 2, "tq580-emu: unknown option --bogus"},
        {"tq580 --bogus", 2, "tq580: unknown option --bogus"},
        {"tq580 ", 1, "tq580: no display"},
        {"tq580ctl --dir /nonexistent/folder show", 1, "no program folder"},
    };
    // The window is only built with the Qt programs, so its lines are skipped when its binary is
    // absent.
    const bool window = fs::exists(kBin + "/tq580"); // built with the Qt programs
    for (const auto& c : cases) {
        // The trailing space matters: "tq580 --help" starts with "tq580 " but "tq580ctl --version"
        // and "tq580-emu --bogus" do not, so only the window's lines are skipped.
        if (!window && c.line.starts_with("tq580 ")) continue;
        // RunShell gives the exit status and the output, which is searched for the expected text.
        const auto [status, out] = RunShell(bare + kBin + "/" + c.line);
        EXPECT_EQ(status, c.status) << c.line << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.line << ": " << out;
    }
}

// Without a mouse the window shows its plug-in box and says on stderr what
// is missing and what stands in (no TQ580 is attached where the tests run).
TEST(Programs, TheWindowWithoutAMouseSaysSoAndNamesTheEmulator) {
    // Without the Qt programs there is no window to start, so the test is skipped rather than
    // failed.
    if (!fs::exists(kBin + "/tq580")) GTEST_SKIP() << "built without the Qt programs";
    // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the new folder's path.
    char pattern[] = "/tmp/tq580-nomouse-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path run = pattern;
    // The offscreen platform stands in for a display, and the fresh XDG_RUNTIME_DIR with no
    // session bus keeps the window away from the user's own runtime files and bus.
    const std::string env = "env -u TQ580_EMULATOR -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen "
                            "XDG_RUNTIME_DIR=" +
                            run.string() + " ";
    const struct {
        const char* args;
        int status;
    } starts[] = {{"--tray", 3}}; // a start without --tray waits for the box to be closed
    // Only --tray is tried: with it the window exits with status 3 once it has said which mouse is
    // missing and that tq580-emu can stand in.
    for (const auto& start : starts) {
        const auto [status, out] = RunShell(env + kBin + "/tq580 --dir " + kBin + " " + start.args);
        EXPECT_EQ(status, start.status) << start.args << ": " << out;
        EXPECT_NE(out.find("tq580: no TQ580 mouse is plugged in"), std::string::npos) << out;
        EXPECT_NE(out.find("tq580-emu"), std::string::npos) << out;
    }
    // The runtime folder is removed only when no ASSERT has returned early.
    fs::remove_all(run);
}

// A section of a manual page source: from ".SH NAME" to the next ".SH".
std::string Section(const std::string& page, const std::string& name) {
    // Searching for "\n.SH NAME\n" matches only whole header lines, so "EXIT STATUS" cannot match
    // a longer header; the result starts with that newline.
    const auto start = page.find("\n.SH " + name + "\n");
    // A missing section gives "", which the caller treats as a failure.
    if (start == std::string::npos) return "";
    const auto end = page.find("\n.SH ", start + 1);
    // For "x\n.SH A\nbody\n.SH B\n", Section(page, "A") is "\n.SH A\nbody"; the last section runs
    // to the end of the page.
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ManualPages, OneTableOfExitStatusesAndTheirEnvironmentAndFiles) {
    std::string table;
    // All three pages need the three sections and statuses 0 to 3, each as its own bold line.
    for (const char* program : {"tq580ctl", "tq580-emu", "tq580"}) {
        // SCOPED_TRACE adds the page's program to every failure reported inside the loop.
        SCOPED_TRACE(program);
        const std::string page = ReadAll(kSource / "packaging/man" / (std::string(program) + ".1"));
        for (const char* name : {"ENVIRONMENT", "FILES", "EXIT STATUS"})
            EXPECT_FALSE(Section(page, name).empty()) << name;
        const std::string statuses = Section(page, "EXIT STATUS");
        for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n"})
            EXPECT_NE(statuses.find(status), std::string::npos) << status;
        // The first page's table becomes the reference, and the other two must match it byte for
        // byte.
        if (table.empty()) table = statuses;
        EXPECT_EQ(statuses, table) << "the three pages show one table";
    }
}

// What bash completes on `line` (completion loaded from the source tree,
// tq580ctl from the build).
std::vector<std::string> BashCompletes(const std::string& line) {
    // The script mimics readline. It splits COMP_LINE into words, and COMP_CWORD is the word count
    // when the line ends in a space (a new empty word), otherwise the last word's index. "tq580ctl
    // set butt" gives 2, as does "tq580ctl profile ". It then calls _tq580ctl or _tq580_emu, with
    // '-' replaced by '_'.
    const std::string script =
        "PATH=" + kBin + ":$PATH; source " + (kSource / "packaging/completions/tq580ctl.bash").string() +
        "; COMP_LINE='" + line + "'; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<<\"$COMP_LINE\"; " +
        "COMP_CWORD=${#COMP_WORDS[@]}; [[ \"$COMP_LINE\" == *' ' ]] || COMP_CWORD=$((COMP_CWORD - 1)); " +
        "_${COMP_WORDS[0]//-/_}; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The quoted 'EOS' heredoc stops the outer shell from expanding the script's $ signs, and the
    // double quotes hand bash -c the script as one argument.
    const auto [status, out] = RunShell("bash -c \"$(cat <<'EOS'\n" + script + "\nEOS\n)\"");
    EXPECT_EQ(status, 0) << line << ": " << out;
    std::vector<std::string> words;
    std::istringstream lines(out);
    // An empty COMPREPLY still makes printf print one empty line, so empty lines are dropped; that
    // is how the {} case can pass.
    for (std::string word; std::getline(lines, word);)
        if (!word.empty()) words.push_back(word);
    // Sorted, so the candidates compare equal to the sorted expected lists whatever order the
    // script produced them in.
    std::sort(words.begin(), words.end());
    return words;
}

// The prefix is cut to the first mismatch with each word in turn: {"button1=", "button8="} gives
// "button". No words give "".
std::string CommonPrefix(const std::vector<std::string>& words) {
    if (words.empty()) return "";
    std::string prefix = words.front();
    for (const auto& w : words)
        prefix.resize(std::mismatch(prefix.begin(), prefix.end(), w.begin(), w.end()).first - prefix.begin());
    return prefix;
}

TEST(Completion, BashCompletesCommandsKeysNamesAndNumbers) {
    using Words = std::vector<std::string>;
    // What readline puts in for `set butt`: the candidates' common part.
    const Words keys = BashCompletes("tq580ctl set butt");
    // Eight candidates whose common part is "button", which is what readline inserts for the user.
    EXPECT_EQ(keys.size(), 8u);
    EXPECT_EQ(CommonPrefix(keys), "button");

    const struct {
        const char* line;
        Words words; // sorted
    } cases[] = {
        {"tq580ctl --js", {"--json"}},
        {"tq580ctl --dir /tmp fun", {"functions"}},
        {"tq580ctl set K3=volume", {"volume-down", "volume-up"}}, // '=' breaks words in bash
        {"tq580ctl set button8=macro-1", {"macro-1", "macro-10", "macro-11", "macro-12"}},
        {"tq580ctl set LED_STATUS=s", {"slow-blink", "steady"}},
        {"tq580ctl set --apply FIRE", {"FIRE_TIME="}},
        {"tq580ctl profile ", {"--help", "--json", "1", "2", "3", "4", "5", "name"}},
        {"tq580ctl profile name ", {"1", "2", "3", "4", "5"}},
        {"tq580ctl profile name 2 ", {}}, // the name is the user's own
        {"tq580ctl run --profile ", {"1", "2", "3", "4", "5"}},
        {"tq580ctl apps ", {"--help", "--json", "clear", "default", "list", "remove", "set"}},
        {"tq580ctl apps default ", {"1", "2", "3", "4", "5", "none"}},
        {"tq580-emu ctl click ", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"tq580-emu ctl re", {"refuse", "release"}},
        {"tq580 --v", {"--version"}},
    };
    // Each case runs its own bash process.
    for (const auto& c : cases)
        EXPECT_EQ(BashCompletes(c.line), c.words) << c.line;

    // Macro numbers are the folder's own.
    const auto [status, listed] = RunShell(kBin + "/tq580ctl --dir " + kBin + " macros list");
    // The macro numbers come from the build folder's own macro file, so they cannot be written
    // into the test.
    ASSERT_EQ(status, 0) << listed;
    Words numbers;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);)
        if (std::istringstream words(line); words >> line) numbers.push_back(line);
    // The numbers are sorted as strings ("10" before "2"), just as BashCompletes sorts them.
    std::sort(numbers.begin(), numbers.end());
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(BashCompletes("tq580ctl --dir " + kBin + " macros show "), numbers);
}

TEST(Completion, FishCompletesTheSameAndZshReadsItsFile) {
    // `command -v` exits with 0 only when fish is on PATH.
    if (RunShell("command -v fish").first == 0) {
        const auto [status, out] =
            RunShell("PATH=" + kBin + ":$PATH fish -c 'source " +
                     (kSource / "packaging/completions/tq580ctl.fish").string() +
                     "; complete -C \"tq580ctl set butt\"; complete -C \"tq580ctl set button4=volume-u\"" +
                     "; complete -C \"tq580ctl profile \"; complete -C \"tq580ctl apps \"" +
                     "; complete -C \"tq580-emu ctl ref\"'");
        EXPECT_EQ(status, 0) << out;
        // fish prints "candidate\tdescription" per line, so "\nname\t" demands that "name" starts
        // a line and has a description, while "button1=\n" has none.
        for (const char* word : {"button1=\n", "button8=\n", "button4=volume-up\tVolume Up\n", "\nname\t",
                                 "\nclear\n", "\nrefuse\n"})
            EXPECT_NE(out.find(word), std::string::npos) << word << " in " << out;
    } else {
        // A printed note rather than GTEST_SKIP, so the zsh check below still runs.
        std::printf("fish is not installed: its completion is not tried\n");
    }
    // zsh -n only parses the file, so this checks syntax and never completes anything.
    if (RunShell("command -v zsh").first == 0) {
        const auto [status, out] =
            RunShell("zsh -n " + (kSource / "packaging/completions/_tq580ctl").string());
        EXPECT_EQ(status, 0) << out;
    }
}

} // namespace
} // namespace tq580::test
