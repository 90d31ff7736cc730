// The band's words for what an operation of the window did.
#include "app/outcome_text.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

// Builds the outcome through OutcomeOf and then sets applied.reportsSent. A case can then say how
// many reports reached the mouse; the default of 0 reads as nothing sent.
Outcome Of(Outcome::Kind kind, std::string message = {}, std::filesystem::path file = {}, int sent = 0) {
    Outcome outcome = OutcomeOf(kind, std::move(message), std::move(file));
    outcome.applied.reportsSent = sent;
    return outcome;
}

TEST(OutcomeLine, SaysWhatHappenedOrWhyNotInTheInterfaceLanguage) {
    using Kind = Outcome::Kind;
    using Op = BandOperation;
    const std::filesystem::path config = "/home/user/.config/tq580/config.ini";
    // The message carries the folder as well, yet every expected line that quotes it shows only
    // config.ini.
    const std::string readOnly = "cannot write " + config.string() + ": the file is read-only";
    struct Case {
        Op operation;
        Outcome outcome;
        LanguageFlag language;
        std::string text;
        bool failed;
    };
    // NoMouse, NotFound and, for a reset, CannotOpen all read as "the mouse is not connected". The
    // same CannotWrite message turns into "Sent to the mouse, but not saved" with 15 reports sent
    // and "Not applied" with 0.
    const Case cases[] = {
        {Op::Apply, Of(Kind::Done, {}, {}, 15), 1, "Applied to the mouse", false},
        {Op::Apply, Of(Kind::Done, {}, {}, 15), 0, "已应用到鼠标", false},
        {Op::Apply, Of(Kind::NoMouse, "the TQ580 mouse is not connected"), 1,
         "Not applied: the mouse is not connected", true},
        {Op::Apply, Of(Kind::NotFound, "the TQ580 mouse was not found"), 0, "未应用：鼠标未连接", true},
        {Op::Apply, Of(Kind::NotAllSent, "the mouse took only 12 of 15", {}, 12), 1,
         "Saved, but the mouse took only 12 of 15 settings", true},
        // The sends go on when config.ini cannot be written; the folder is left out.
        {Op::Apply, Of(Kind::CannotWrite, readOnly, config, 15), 1,
         "Sent to the mouse, but not saved: cannot write config.ini: the file is read-only", true},
        {Op::Apply, Of(Kind::CannotWrite, readOnly, config, 0), 1,
         "Not applied: cannot write config.ini: the file is read-only", true},
        {Op::Save, Of(Kind::Done), 1, "Saved to profile 3", false},
        {Op::Save, Of(Kind::Done), 0, "已保存到配置 3", false},
        {Op::Save, Of(Kind::CannotWrite, readOnly, config), 0,
         "未保存：cannot write config.ini: the file is read-only", true},
        {Op::ImportSettings, Of(Kind::Done, {}, "/tmp/x/mine.ini"), 1,
         "Imported mine.ini: Apply sends it to the mouse", false},
        {Op::ImportSettings, Of(Kind::NoContent, {}, "/tmp/x/other.ini"), 1,
         "Not imported: Nothing to import in other.ini", true},
        {Op::ExportSettings, Of(Kind::Done, {}, "/tmp/x/mine.ini"), 0, "已导出到 mine.ini", false},
        {Op::FactoryReset, Of(Kind::Done), 1, "All profiles and macros are back to the factory settings",
         false},
        {Op::FactoryReset, Of(Kind::CannotOpen, "found but cannot be opened"), 1,
         "Not reset: the mouse is not connected", true},
        {Op::SaveMacros, Of(Kind::Done), 1, "Macros saved", false},
        {Op::SaveMacros, Of(Kind::CannotWrite, {}, "/p/Macro_EN.dat"), 1,
         "Macros not saved: Cannot write Macro_EN.dat", true},
        {Op::ImportMacros, Of(Kind::Done, {}, "/tmp/mine.dat"), 1,
         "Macros imported from mine.dat: Save keeps them", false},
        {Op::ExportMacros,
         Of(Kind::CannotRead, "cannot read /tmp/mine.dat: not a regular file", "/tmp/mine.dat"), 1,
         "Not exported: cannot read mine.dat: not a regular file", true},
    };
    // Language flag 1 gives the English lines and 0 the Chinese ones, as the expected texts show.
    for (const auto& c : cases) {
        // The trailing 3 is the profile number the Save lines name, as in "Saved to profile 3".
        const auto line = OutcomeLineOf(c.operation, c.outcome, c.language, 3);
        // The expected text rides along in each failure message, so a failing row can be told
        // apart from the others in the table.
        ASSERT_TRUE(line.has_value()) << c.text;
        EXPECT_EQ(line->text, c.text);
        EXPECT_EQ(line->failed, c.failed) << c.text;
    }
}

TEST(OutcomeLine, AResetThatLeftTheMacrosSaysWhyAndACancelledChoiceSaysNothing) {
    Outcome reset = Of(Outcome::Kind::MacrosNotReset,
                       "profiles reset, but not the macros: cannot write /p/Macro_EN.dat: disk full");
    // The outcome gets a reset result whose macrosReset holds the write failure. The line starts
    // the message with a capital and keeps the full macro path.
    reset.reset = FactoryResetResult{};
    reset.reset->macrosReset =
        FileStatus::Failure(FileError::WriteFailed, "cannot write /p/Macro_EN.dat: disk full");
    // Called with three arguments, so the profile number has a default.
    const auto line = OutcomeLineOf(BandOperation::FactoryReset, reset, 1);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "Profiles reset, but not the macros: cannot write /p/Macro_EN.dat: disk full");
    EXPECT_TRUE(line->failed);

    // A Cancelled outcome from any of the four operations that ask for a file yields no line at
    // all.
    for (const auto operation : {BandOperation::ImportSettings, BandOperation::ExportSettings,
                                 BandOperation::ImportMacros, BandOperation::ExportMacros})
        EXPECT_EQ(OutcomeLineOf(operation, Of(Outcome::Kind::Cancelled), 1), std::nullopt);
}

} // namespace
} // namespace tq580
