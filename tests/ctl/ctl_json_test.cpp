// tq580ctl --json: every document is read back with a strict JSON parser
// (Qt's), from the files and from the running program, and the writer keeps
// names with quotes, control characters and broken UTF-8 parseable.
#include "macros/macro_files.h"
#include "tests/ctl/bus_fixture.h"
#include "tools/ctl/json_writer.h"

#include <gtest/gtest.h>

#include <set>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tq580::test {
namespace {

// The one JSON object of `text`; a parse failure is recorded.
QJsonObject Parse(const std::string& text) {
    // QJsonDocument::fromJson is strict. A failure is recorded through EXPECT, and the object
    // returned is then empty instead of aborting the test.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << text;
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

// Shorthand for reading a JSON string as std::string; non-string values give "".
std::string Text(const QJsonValue& value) {
    return value.toString().toStdString();
}

TEST(JsonWriter, StringsAlwaysParseBackToWhatTheySay) {
    // U+FFFD, the replacement character, is what each byte of a broken sequence must come out as.
    const std::string bad = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
    struct Case {
        std::string in;
        std::string out; // as UTF-8
    };
    // Each byte of a broken sequence turns into one U+FFFD: "\xE5\xAE" gives two, the surrogate
    // "\xED\xA0\x80" three. The length of 18 keeps the embedded NUL in the string.
    const Case cases[] = {
        {"plain", "plain"},
        {"say \"hi\" \\ now", "say \"hi\" \\ now"},
        {std::string("tab\tline\n\x01\x1F nul\0end", 18), std::string("tab\tline\n\x01\x1F nul\0end", 18)},
        {"宏 é 🐭", "宏 é 🐭"},
        {"cut \xE5\xAE", "cut " + bad + bad},                    // a sequence cut short
        {"over \xC0\xAF", "over " + bad + bad},                  // an overlong '/'
        {"half \xED\xA0\x80!", "half " + bad + bad + bad + "!"}, // a surrogate
        {"\xFF", bad},
    };
    for (const auto& c : cases) {
        ctl::JsonWriter json;
        // Builds {"name": in, "list": [in, true, null, -7]}, so the string is checked both as a
        // member and as an array value.
        json.beginObject().member("name", c.in).key("list").beginArray().value(c.in).value(true).null();
        json.value(std::int64_t{-7}).endArray().endObject();
        const QJsonObject o = Parse(json.finish());
        const QString out = QString::fromStdString(c.out);
        EXPECT_EQ(o["name"].toString(), out) << c.in;
        EXPECT_EQ(o["list"].toArray(), (QJsonArray{out, true, QJsonValue(), -7})) << c.in;
    }
}

// The last line of `out`: the document, after whatever the emulator or the
// service said on stderr.
std::string LastLine(const std::string& out) {
    // The search starts before the final character so a trailing newline is not taken as the
    // split: "warn\n{...}\n" gives "{...}\n". Output with no earlier newline is returned whole.
    const auto start = out.size() < 2 ? std::string::npos : out.rfind('\n', out.size() - 2);
    return start == std::string::npos ? out : out.substr(start + 1);
}

// Takes the private bus, emulator and service helpers from BusTest; only the JSON reading is
// added.
class JsonTest : public BusTest {
  protected:
    // tq580ctl ARGS, which must succeed; its document.
    QJsonObject JsonOf(const std::string& args) {
        // The output can hold lines from the emulator or the service ahead of the document, so
        // only its last line is parsed.
        auto [status, out] = Ctl(args);
        EXPECT_EQ(status, 0) << args << ": " << out;
        return Parse(LastLine(out));
    }
};

// With only the emulator running and no service, show reads the settings file, so "source" is
// "file".
TEST_F(JsonTest, ShowFromTheFileAndFromTheRunningProgram) {
    startServer();
    QJsonObject shown = JsonOf("--json show");
    EXPECT_EQ(Text(shown["source"]), "file");
    EXPECT_EQ(shown["currentProfile"].toInt(), 1);
    EXPECT_EQ(Text(shown["section"]), "Config1");
    EXPECT_EQ(shown["settings"].toObject().size(), 24);
    EXPECT_EQ(shown["settings"][QStringLiteral("FIRE_TIME")].toInt(), 50);
    EXPECT_EQ(shown["buttons"].toArray().size(), 8);
    // Buttons 1-8 and steps 1-4, as the window counts them, beside the file's keys.
    const QJsonValue fourth = shown["buttons"][3];
    EXPECT_EQ(fourth["button"].toInt(), 4);
    EXPECT_EQ(Text(fourth["key"]), "K3");
    EXPECT_EQ(fourth["code"].toInt(), 15);
    EXPECT_EQ(Text(fourth["name"]), "dpi-up");
    EXPECT_EQ(Text(fourth["function"]), "DPI Up");
    const QJsonArray steps = shown["dpiSteps"].toArray();
    ASSERT_EQ(steps.size(), 4);
    EXPECT_EQ(steps[0]["step"].toInt(), 1);
    EXPECT_TRUE(steps[0]["active"].toBool());
    EXPECT_EQ(steps[0]["dpi"].toInt(), 1000); // DPI_SET0=4
    EXPECT_EQ(shown["activeDpiStep"].toInt(), 1);
    EXPECT_EQ(shown["fireTimeMs"].toInt(), 50);
    EXPECT_EQ(shown["pointerSpeed"].toInt(), 6); // DPI_SPEED=5, the window's 1-10
    EXPECT_EQ(shown["wheelLines"].toInt(), 3);
    EXPECT_EQ(Text(shown["lighting"]), "slow-blink");

    // --json after the command, and an unsaved edit only the running program holds.
    stopServer();
    // With the service up, the unsaved FIRE_TIME of 120 exists only in the running program; the
    // "program" source shows it was read from there.
    startService();
    // A BusError that converts to false means the call succeeded.
    ASSERT_FALSE(client_->selectProfile(1));
    ASSERT_FALSE(client_->setSettings({{"FIRE_TIME", "120"}}));
    shown = JsonOf("show --json");
    EXPECT_EQ(Text(shown["source"]), "program");
    EXPECT_EQ(shown["settings"][QStringLiteral("FIRE_TIME")].toInt(), 120);
}

// Each writing command refuses --json with status 2, wherever the flag stands, before doing
// anything.
TEST_F(JsonTest, CommandsWithoutADocumentRefuseJsonAndChangeNothing) {
    startServer();
    const std::string config = Config();
    for (const char* args :
         {"--json set FIRE_TIME=60", "--json apply", "--json macros export m.dat", "--json profile 2",
          "--json reset", "apps set XTerm 2 --json", "--json profile name 2 Desk"}) {
        auto [status, out] = Ctl(args);
        EXPECT_EQ(status, 2) << args << ": " << out;
        EXPECT_NE(out.find("--json works with the commands that read"), std::string::npos)
            << args << ": " << out;
    }
    EXPECT_EQ(Config(), config);
    // No feature reports at the emulator means nothing was sent to the mouse either.
    EXPECT_TRUE(featureReports().empty());
}

TEST_F(JsonTest, StatusSaysWhatRunsAndWhereTheMouseIs) {
    startServer();
    // Without the service, status reports nothing running and a null pid, but it still finds the
    // emulated mouse.
    QJsonObject status = JsonOf("--json status");
    EXPECT_FALSE(status["running"].toBool());
    EXPECT_TRUE(status["pid"].isNull());
    EXPECT_TRUE(status["connected"].toBool()) << "the emulated mouse is found";
    EXPECT_EQ(Text(status["devicePath"]), "emu:" + socket_ + "/feature");
    EXPECT_EQ(Text(status["settingsFile"]), fs::canonical(prog_ / "config.ini").string());
    // Finding the mouse must not send any feature report.
    EXPECT_EQ(featureReports().size(), 0u) << "status sends nothing";

    stopServer();
    startService();
    status = JsonOf("--json status");
    EXPECT_TRUE(status["running"].toBool());
    EXPECT_EQ(Text(status["program"]), "service");
    // The pid reported must be the process startService spawned.
    EXPECT_EQ(status["pid"].toInteger(), run_);
    EXPECT_EQ(Text(status["busName"]), kName);
    EXPECT_EQ(status["profile"].toInt(), 1);
    EXPECT_EQ(status["activeDpiStep"].toInt(), 1) << "steps count 1-4";
    EXPECT_EQ(Text(status["mouse"]), "connected");
    EXPECT_FALSE(Text(status["threadPriority"]).empty());

    auto [textStatus, text] = Ctl("status");
    EXPECT_EQ(textStatus, 0);
    // The text form names the same process.
    EXPECT_NE(text.find("tq580ctl run), process " + std::to_string(run_)), std::string::npos) << text;
}

TEST_F(JsonTest, MacrosListAndShowKeepEveryName) {
    // A name a hand-written JSON printer gets wrong.
    const std::string name = "say \"hi\" \\ é";
    MacroStore user;
    // Each macro is saved as a press and a release event; the JSON shows the second event's delay
    // of 30 as delayMs.
    user.userMacros[0] = Macro("ab", {{0x04, 1, 20}, {0x04, 2, 30}});
    user.userMacros[1] = Macro(name, {{0xE0, 1, 15}, {0xE0, 2, 15}});
    // Looping with a count of 3 is listed as 3 repeats, while macro 1 "plays once".
    user.userMacros[1].looping = 1;
    user.userMacros[1].loopCount = 3;
    user.userMacroCount = 2;
    ASSERT_TRUE(SaveUserMacros(user, prog_ / "Macro_EN.dat"));

    const QJsonObject list = JsonOf("--json macros list");
    EXPECT_EQ(Text(list["language"]), "en");
    const QJsonArray macros = list["macros"].toArray();
    ASSERT_EQ(macros.size(), 2);
    EXPECT_EQ(Text(macros[1]["name"]), name);
    EXPECT_EQ(macros[1]["number"].toInt(), 2);
    EXPECT_EQ(macros[1]["repeats"].toInt(), 3);
    EXPECT_EQ(macros[1]["buttonCode"].toInt(), 42);

    const QJsonObject shown = JsonOf("macros show 1 --json");
    EXPECT_EQ(Text(shown["name"]), "ab");
    EXPECT_FALSE(shown["looping"].toBool());
    const QJsonArray events = shown["events"].toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0]["code"].toInt(), 4);
    EXPECT_EQ(Text(events[0]["action"]), "press");
    EXPECT_EQ(Text(events[1]["action"]), "release");
    EXPECT_EQ(events[1]["delayMs"].toInt(), 30);
    // The editor's lines, as the text form prints them after the name and the repeat line.
    auto [status, text] = Ctl("macros show 1");
    ASSERT_EQ(status, 0) << text;
    std::string lines;
    for (const QJsonValue& line : shown["lines"].toArray())
        lines += Text(line) + "\n";
    EXPECT_EQ("ab\nplays once\n" + lines, text);
}

// Every function `functions --json` names is taken by `set` under that
// name and shown back with its code: buttons 2-8 take seven at a time
// (button 1 keeps the left click, so the rule moves nothing).
TEST_F(JsonTest, EveryFunctionNameRoundTripsThroughSet) {
    // All twelve macros exist so that every macro function can be given to a button.
    MacroStore user; // macros 1-12 exist, so every macro code is taken
    for (int m = 0; m < 12; ++m)
        user.userMacros[m] = Macro("m" + std::to_string(m + 1), {{0x04, 1, 20}, {0x04, 2, 20}});
    user.userMacroCount = 12;
    ASSERT_TRUE(SaveUserMacros(user, prog_ / "Macro_EN.dat"));

    const QJsonObject listed = JsonOf("functions --json");
    const QJsonArray functions = listed["functions"].toArray();
    // 48 functions in batches of 7 make seven `set` calls: six full ones, and a last one of six
    // (indices 42-47) on buttons 2-7.
    ASSERT_EQ(functions.size(), 48);
    std::set<std::string> names;
    for (qsizetype from = 0; from < functions.size(); from += 7) {
        std::string args = "set";
        std::vector<std::pair<int, int>> expected; // button (1-8), code
        for (qsizetype i = from; i < std::min(from + 7, functions.size()); ++i) {
            const QJsonValue f = functions[i];
            EXPECT_FALSE(Text(f["english"]).empty());
            EXPECT_FALSE(Text(f["chinese"]).empty());
            // Every function name must be unique across the whole list.
            EXPECT_TRUE(names.insert(Text(f["name"])).second) << "a name twice: " << Text(f["name"]);
            // The first function of a batch goes to button 2, since button 1 keeps the left click.
            const int button = static_cast<int>(i - from) + 2;
            args += " button" + std::to_string(button) + "=" + Text(f["name"]);
            expected.emplace_back(button, f["code"].toInt());
        }
        auto [status, out] = Ctl(args);
        ASSERT_EQ(status, 0) << args << ": " << out;
        // Button n is at index n - 1 of the shown array, and functions[from + button - 2] is the
        // same function as index i.
        const QJsonArray buttons = JsonOf("--json show")["buttons"].toArray();
        for (const auto& [button, code] : expected) {
            EXPECT_EQ(buttons[button - 1]["code"].toInt(), code) << args;
            EXPECT_EQ(Text(buttons[button - 1]["name"]), Text(functions[from + button - 2]["name"])) << args;
        }
    }
    const QJsonArray lighting = listed["lighting"].toArray();
    ASSERT_EQ(lighting.size(), 4);
    // Each lighting mode is set by its name and must be stored in LED_STATUS as its listed value.
    for (const QJsonValue mode : lighting) {
        ASSERT_EQ(Ctl("set LED_STATUS=" + Text(mode["name"])).first, 0);
        EXPECT_EQ(JsonOf("--json show")["settings"][QStringLiteral("LED_STATUS")].toInt(),
                  mode["value"].toInt());
    }
}

// A profile's name as the file holds it and as the running program shows it,
// with the title the window and the notices use.
TEST_F(JsonTest, ProfileNameFromTheFileAndFromTheRunningProgram) {
    // The single quotes keep & and the double quotes from the shell, so the name reaches the file
    // as written.
    ASSERT_EQ(Ctl("profile name 2 'Tom & \"Jerry\"'").first, 0);
    const struct {
        bool running;
        const char* args;
        int profile;
        const char* name;
        const char* title;
    } cases[] = {
        {false, "--json profile name 2", 2, "Tom & \"Jerry\"", "Profile 2 · Tom & \"Jerry\""},
        {false, "profile name 4 --json", 4, "", "Profile 4"},
        {true, "--json profile name 2", 2, "Tom & \"Jerry\"", "Profile 2 · Tom & \"Jerry\""},
    };
    // client_ is only set once startService runs, so the service is started once, for the first
    // running case.
    for (const auto& c : cases) {
        if (c.running && !client_) startService();
        const QJsonObject named = JsonOf(c.args);
        // An unnamed profile has an empty name and a title with no " · " part.
        EXPECT_EQ(named["profile"].toInt(), c.profile) << c.args;
        EXPECT_EQ(Text(named["name"]), c.name) << c.args;
        EXPECT_EQ(Text(named["title"]), c.title) << c.args;
    }
}

TEST_F(JsonTest, AppsListFromTheFileAndFromTheRunningProgram) {
    ASSERT_EQ(Ctl("apps set XClock 2").first, 0);
    ASSERT_EQ(Ctl("apps default 3").first, 0);
    // One rule, default 3, and nothing left out: the file's rules as the JSON shows them.
    QJsonObject rules = JsonOf("--json apps list");
    EXPECT_EQ(rules["rules"].toArray(), (QJsonArray{QJsonObject{{"app", "XClock"}, {"profile", 2}}}));
    EXPECT_EQ(rules["defaultProfile"].toInt(), 3);
    EXPECT_TRUE(rules["leftOut"].toArray().isEmpty());

    ASSERT_EQ(Ctl("apps default none").first, 0);
    startService();
    rules = JsonOf("apps list --json");
    EXPECT_EQ(rules["rules"].toArray().size(), 1);
    // After "default none" the running program reports the default profile as null, not 0.
    EXPECT_TRUE(rules["defaultProfile"].isNull());
}

} // namespace
} // namespace tq580::test
