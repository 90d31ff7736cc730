/*
 * Checks Fill's replacement of numbered %n parts against worked cases, and that each listed
 * bilingual text uses the same set of %n parts in English and Chinese. Parts() collects those part
 * digits from a pattern, and the Texts test compares the two languages' sets for the message texts
 * and the hot spot names.
 */
#include "common/texts.h"

#include <gtest/gtest.h>

#include <set>

namespace tq580 {
namespace {

// Parts are chosen by number, not by position: in "%2 使用配置 %1" %2 takes "Firefox" and %1 takes
// "2"; the last case shows filled-in text is not scanned again.
TEST(Fill, ReplacesNumberedPartsAndLeavesOtherPercentSigns) {
    struct Case {
        std::string_view pattern;
        std::initializer_list<std::string_view> parts;
        std::string_view expected;
    };
    const Case cases[] = {
        {"%2 使用配置 %1", {"2", "Firefox"}, "Firefox 使用配置 2"},
        {"%1%1", {"ab"}, "abab"},
        {"100% of %1", {"x"}, "100% of x"},  // % before a blank stays
        {"%3 missing", {"a"}, "%3 missing"}, // no third part: left as written
        {"trailing %", {"a"}, "trailing %"},
        {"%1", {"%2"}, "%2"}, // a part is not filled again
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fill(c.pattern, c.parts), c.expected) << c.pattern;
}

// Only a single digit 1 to 9 after % counts, so "%10" counts as part 1; stopping one short of the
// end keeps a trailing % from reading past it, e.g. "100% of %1" gives {'1'}.
std::set<char> Parts(std::string_view pattern) {
    std::set<char> parts;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == '%' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') parts.insert(pattern[i + 1]);
    return parts;
}

// A translation that drops or adds a part would show a raw %n or lose a value.
TEST(Texts, BothLanguagesFillTheSameParts) {
    // Each of these texts must have at least one part, so an empty set on both sides cannot pass
    // as equal.
    const Bilingual filled[] = {
        text::PlugInPrompt,       text::CannotRead,          text::CannotWrite,
        text::NothingToImport,    text::DpiNoticeTitle,      text::DpiNoticeBody,
        text::UsbSpeedNoticeBody, text::ProfileNoticeTitle,  text::ProfileNoticeBody,
        text::AppRulesRule,       text::NotAllReportsSent,   text::NotAllSentAfterWakeUp,
        text::BandNotApplied,     text::BandAppliedNotSaved, text::BandPartlyApplied,
        text::BandSaved,          text::BandNotSaved,        text::BandImported,
        text::BandNotImported,    text::BandExported,        text::BandNotExported,
        text::BandNotReset,       text::BandMacrosNotReset,  text::BandMacrosNotSaved,
        text::BandMacrosImported, text::BandMacrosExported};
    for (const auto& t : filled) {
        EXPECT_FALSE(Parts(t.english).empty()) << t.english;
        EXPECT_EQ(Parts(t.english), Parts(t.chinese)) << t.english << " / " << t.chinese;
    }
    // The hot spots' names.
    const Bilingual spotNames[] = {text::spot::Button,    text::spot::DpiStepOn,    text::spot::DpiStepActive,
                                   text::spot::DpiStepAt, text::spot::PointerSpeed, text::spot::ScrollLines};
    for (const auto& t : spotNames) {
        EXPECT_FALSE(Parts(t.english).empty()) << t.english;
        EXPECT_EQ(Parts(t.english), Parts(t.chinese)) << t.english << " / " << t.chinese;
    }
}

} // namespace
} // namespace tq580
