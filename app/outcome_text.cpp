/*
 * Turns a service's Outcome into the band's one line: each operation picks a done text or a failed
 * text, and the failed one is filled with a reason built by Reason. A missing or stopped mouse is
 * said in the interface language. Other reasons are the outcome's message with the file's folder
 * cut out, or, when that message is empty, a sentence naming the file.
 */
#include "app/outcome_text.h"

#include "common/texts.h"

namespace tq580 {
namespace {

// `text` with every `path` in it shortened to the path's file name: a folder
// adds length to a line, not sense.
std::string ShortenPath(std::string text, const std::filesystem::path& path) {
    const std::string full = path.string();
    const std::string name = path.filename().string();
    // Nothing to shorten when the path is empty, has no file name part, or already is its bare
    // name.
    if (full.empty() || name.empty() || full == name) return text;
    // The search resumes just past the name put in, so the text that follows is looked at once:
    // "/a/b.ini" in "x /a/b.ini y" gives "x b.ini y".
    for (std::size_t at = text.find(full); at != std::string::npos; at = text.find(full, at + name.size()))
        text.replace(at, full.size(), name);
    return text;
}

std::string Reason(const Outcome& outcome, LanguageFlag language) {
    // NotRunning joins the missing mouse: both read as the band's no-mouse text, whatever message
    // came with them.
    if (outcome.mouseMissing() || outcome.kind == Outcome::Kind::NotRunning)
        return std::string(text::BandNoMouse.in(language));
    std::string reason = outcome.message;
    // The raw reason of macros a reset left, not the sentence that repeats the reset.
    if (outcome.kind == Outcome::Kind::MacrosNotReset && outcome.reset &&
        !outcome.reset->macrosReset.message.empty())
        reason = outcome.reset->macrosReset.message;
    // An empty reason falls back to the sentence naming the file for CannotRead, CannotWrite and
    // NoContent; for other kinds it stays empty.
    if (reason.empty()) {
        std::string sentence = FileProblemSentence(outcome.kind, outcome.file.filename().string(), language);
        if (!sentence.empty()) return sentence;
    }
    return ShortenPath(std::move(reason), outcome.file);
}

OutcomeLine Done(const Bilingual& words, LanguageFlag language, std::string_view part = {}) {
    return {Fill(words.in(language), {part}), false};
}

OutcomeLine Failed(const Bilingual& words, LanguageFlag language, const std::string& reason) {
    return {Fill(words.in(language), {reason}), true};
}

OutcomeLine ApplyLine(const Outcome& outcome, LanguageFlag language) {
    using Kind = Outcome::Kind;
    switch (outcome.kind) {
    case Kind::Done:
        return Done(text::BandApplied, language);
    case Kind::NotAllSent:
        // The count the mouse took comes first, then kApplyReportCount, so the line reads as a
        // share of the whole.
        return {Fill(text::BandPartlyApplied.in(language),
                     {std::to_string(outcome.applied.reportsSent), std::to_string(kApplyReportCount)}),
                true};
    case Kind::CannotWrite:
        // The sends go on when the file cannot be written.
        if (outcome.applied.reportsSent > 0)
            return Failed(text::BandAppliedNotSaved, language, Reason(outcome, language));
        break;
    default:
        break;
    }
    return Failed(text::BandNotApplied, language, Reason(outcome, language));
}

} // namespace

std::optional<OutcomeLine> OutcomeLineOf(BandOperation operation, const Outcome& outcome,
                                         LanguageFlag language, std::int32_t profile) {
    // A cancelled file choice gives no line, whatever the operation.
    if (outcome.kind == Outcome::Kind::Cancelled) return std::nullopt;
    const bool done = outcome.done();
    const std::string file = outcome.file.filename().string();
    switch (operation) {
    case BandOperation::Apply:
        return ApplyLine(outcome, language);
    case BandOperation::Save:
        return done ? Done(text::BandSaved, language, std::to_string(profile))
                    : Failed(text::BandNotSaved, language, Reason(outcome, language));
    case BandOperation::ImportSettings:
        return done ? Done(text::BandImported, language, file)
                    : Failed(text::BandNotImported, language, Reason(outcome, language));
    case BandOperation::ExportSettings:
        return done ? Done(text::BandExported, language, file)
                    : Failed(text::BandNotExported, language, Reason(outcome, language));
    case BandOperation::FactoryReset:
        // Checked before done(): MacrosNotReset is not done, yet its profiles were reset, so it
        // gets its own failed line rather than the not-reset one.
        if (outcome.kind == Outcome::Kind::MacrosNotReset)
            return Failed(text::BandMacrosNotReset, language, Reason(outcome, language));
        return done ? Done(text::BandReset, language)
                    : Failed(text::BandNotReset, language, Reason(outcome, language));
    case BandOperation::SaveMacros:
        return done ? Done(text::BandMacrosSaved, language)
                    : Failed(text::BandMacrosNotSaved, language, Reason(outcome, language));
    case BandOperation::ImportMacros:
        return done ? Done(text::BandMacrosImported, language, file)
                    : Failed(text::BandNotImported, language, Reason(outcome, language));
    case BandOperation::ExportMacros:
        return done ? Done(text::BandMacrosExported, language, file)
                    : Failed(text::BandNotExported, language, Reason(outcome, language));
    }
    return std::nullopt;
}

// Only the three file kinds have a sentence; any other kind returns an empty string, which Reason
// takes as no fallback.
std::string FileProblemSentence(Outcome::Kind kind, const std::string& file, LanguageFlag language) {
    switch (kind) {
    case Outcome::Kind::CannotRead:
        return Fill(text::CannotRead.in(language), {file});
    case Outcome::Kind::CannotWrite:
        return Fill(text::CannotWrite.in(language), {file});
    case Outcome::Kind::NoContent:
        return Fill(text::NothingToImport.in(language), {file});
    default:
        return {};
    }
}

} // namespace tq580
