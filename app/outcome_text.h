#pragma once
// What the window's band says after an operation the user started there: the
// services' outcome in the interface language, on one line. The reasons are
// the services' own words (English, as in the message boxes), a file named
// by its name alone; a missing mouse is said in the interface language.
#include "app/outcome.h"
#include "common/language.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tq580 {

enum class BandOperation : std::uint8_t {
    Apply,
    Save, // the current profile into config.ini
    ImportSettings,
    ExportSettings,
    FactoryReset,
    SaveMacros,
    ImportMacros,
    ExportMacros,
};

struct OutcomeLine {
    std::string text;    // UTF-8
    bool failed = false; // not done, or only in part
    friend bool operator==(const OutcomeLine&, const OutcomeLine&) = default;
};

// The line for `outcome` of `operation`; nothing for a file choice the user
// cancelled. `profile` is the profile a Save went into.
std::optional<OutcomeLine> OutcomeLineOf(BandOperation operation, const Outcome& outcome,
                                         LanguageFlag language, std::int32_t profile = 0);

// The sentence for a chosen file the operation could not use (cannot read,
// cannot write, nothing in it), naming it as `file`; "" for other outcomes.
std::string FileProblemSentence(Outcome::Kind kind, const std::string& file, LanguageFlag language);

} // namespace tq580
