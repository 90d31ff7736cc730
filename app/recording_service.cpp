/*
 * Holds at most one RecordingSession, built over the controller state's editor and program macros,
 * and answers with false, zero, nothing or empty lists while none is open. Each command that can
 * end a recording reads the recording flag before and after the session call. It tells the state
 * that the macros changed only when the flag went from on to off, so a start or a call with
 * nothing to stop sends no notice.
 */
#include "app/recording_service.h"

#include "app/controller_state.h"
#include "macros/recording_session.h"

#include <utility>

namespace tq580 {

namespace {
// The empty answers handed out by reference while no session exists; being namespace-level
// objects, the references stay valid after the call returns.
const std::vector<std::string> kNoErrors;
const std::string kNoError;
} // namespace

RecordingService::RecordingService(ControllerState& state) : state_(state) {}

RecordingService::~RecordingService() = default;

void RecordingService::open(std::vector<KeyCapture*> captures, std::function<void()> wake) {
    // The old session, with the captures it holds, is destroyed before the new one binds its own.
    close();
    session_ = std::make_unique<RecordingSession>(state_.editor, state_.program.macros, std::move(captures),
                                                  std::move(wake));
}

void RecordingService::close() {
    session_.reset();
}

bool RecordingService::toggle() {
    if (!session_) return false;
    const bool wasRecording = session_->recording();
    const bool recording = session_->toggle();
    // The count is stored now: the list and the labels follow the macro.
    if (wasRecording && !recording) state_.macrosChanged();
    return recording;
}

void RecordingService::stop() {
    if (!session_ || !session_->recording()) return;
    session_->stop();
    state_.macrosChanged();
}

int RecordingService::drain() {
    if (!session_) return 0;
    const bool wasRecording = session_->recording();
    const int recorded = session_->drain();
    if (wasRecording && !session_->recording()) state_.macrosChanged();
    return recorded;
}

bool RecordingService::recording() const {
    return session_ && session_->recording();
}

std::optional<CaptureReach> RecordingService::reach() const {
    return session_ ? session_->reach() : std::nullopt;
}

const std::vector<std::string>& RecordingService::captureErrors() const {
    return session_ ? session_->captureErrors() : kNoErrors;
}

const std::string& RecordingService::endError() const {
    return session_ ? session_->endError() : kNoError;
}

} // namespace tq580
