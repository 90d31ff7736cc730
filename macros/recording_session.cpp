/*
 * Couples the recorder to a KeyCapture backend across threads. Capture callbacks push CapturedKey
 * values into queue_ under queueMutex_ and call wake_. drain() runs on the window thread, takes
 * the queued keys out and feeds them to RecordKeyMessage. Each capture start bumps generation_,
 * and callbacks carrying an older generation are dropped, so keys from a stopped capture never
 * reach a new recording.
 */
#include "macros/recording_session.h"

#include "macros/recorder.h"

#include <utility>

namespace tq580 {

KeyMessage KeyMessageFor(const CapturedKey& key) {
    // Every captured key becomes a plain KeyDown or KeyUp, never a SysKey message.
    return KeyMessage{key.down ? KeyMessageKind::KeyDown : KeyMessageKind::KeyUp, key.vk};
}

RecordingSession::RecordingSession(MacroEditor& editor, MacroStore& store, std::vector<KeyCapture*> captures,
                                   std::function<void()> wake)
    : editor_(editor), store_(store), captures_(std::move(captures)), wake_(std::move(wake)) {}

RecordingSession::~RecordingSession() {
    stop();
}

bool RecordingSession::toggle() {
    if (recording()) {
        // The capture stops first so no key arrives after the final drain. The queued keys are
        // recorded before ToggleRecording stores the event count.
        stopCapture();
        drain();
        ToggleRecording(editor_, store_);
        return false;
    }
    if (!ToggleRecording(editor_, store_)) return false;
    startCapture();
    return true;
}

void RecordingSession::stop() {
    if (recording()) toggle();
}

int RecordingSession::drain() {
    std::vector<CapturedKey> keys;
    std::optional<std::string> endedBy;
    {
        std::lock_guard lock(queueMutex_);
        // Swapping under the lock lets RecordKeyMessage run without holding queueMutex_, so the
        // capture thread can keep queuing in the meantime.
        keys.swap(queue_);
        endedBy.swap(endedBy_);
    }
    int recorded = 0;
    for (const CapturedKey& key : keys) {
        if (RecordKeyMessage(editor_, store_, KeyMessageFor(key), key.time) == RecordOutcome::Recorded)
            ++recorded;
    }
    // The capture ended by itself: so does the recording, keeping what came.
    if (endedBy && recording()) {
        // stop() runs toggle(), whose stopCapture() clears endedBy_, so the nested drain() finds
        // no end. endError_ is set afterwards so it survives.
        stop();
        endError_ = *endedBy;
    }
    return recorded;
}

std::optional<CaptureReach> RecordingSession::reach() const {
    if (!recording() || active_ == nullptr) return std::nullopt;
    return active_->reach();
}

void RecordingSession::startCapture() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(queueMutex_);
        queue_.clear();
        generation = ++generation_;
    }
    errors_.clear();
    endError_.clear();
    // Each callback is bound to this start's generation.
    const auto onKey = [this, generation](const CapturedKey& key) {
        if (key.vk == 0) return;
        {
            std::lock_guard lock(queueMutex_);
            if (generation != generation_) return;
            queue_.push_back(key);
        }
        if (wake_) wake_();
    };
    const auto onEnded = [this, generation](const std::string& why) {
        {
            std::lock_guard lock(queueMutex_);
            if (generation != generation_) return;
            endedBy_ = why;
        }
        if (wake_) wake_();
    };
    for (KeyCapture* capture : captures_) {
        if (capture == nullptr) continue;
        // The end callback is registered before start(), so an end during start is not missed.
        capture->onEnded(onEnded);
        if (capture->start(onKey)) {
            active_ = capture;
            return;
        }
        // When no capture starts, active_ stays null, recording stays on without keys, and reach()
        // gives nothing.
        errors_.push_back(capture->error());
    }
}

void RecordingSession::stopCapture() {
    if (active_ != nullptr) active_->stop();
    active_ = nullptr;
    std::lock_guard lock(queueMutex_);
    // Bumping the generation makes any callback still in flight from the old capture drop its key
    // or end.
    ++generation_;
    endedBy_.reset();
}

} // namespace tq580
