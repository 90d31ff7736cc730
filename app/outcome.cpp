/*
 * Builds Outcome values from a kind and its reason, or from the result of an apply.
 */
#include "app/outcome.h"

#include <utility>

namespace tq580 {

Outcome OutcomeOf(Outcome::Kind kind, std::string message, std::filesystem::path file) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.message = std::move(message);
    outcome.file = std::move(file);
    return outcome;
}

Outcome ApplyOutcome(const ApplyResult& applied) {
    Outcome result;
    result.applied = applied;
    // An unsaved config.ini takes precedence even when every report went out; a saved file with
    // all reports taken stays Done with an empty message.
    if (!applied.fileSaved) {
        result.kind = Outcome::Kind::CannotWrite;
        result.message = applied.fileSaved.message;
    } else if (applied.reportsSent < kApplyReportCount) {
        result.kind = Outcome::Kind::NotAllSent;
        result.message = "the mouse took only " + std::to_string(applied.reportsSent) + " of " +
                         std::to_string(kApplyReportCount) + " settings reports";
    }
    return result;
}

} // namespace tq580
