/*
 * A single worker thread drains pending_, which has one slot per field, so repeated requests for a
 * field overwrite each other and only the latest value is saved. request and stop hold the mutex
 * only briefly and wake the thread; run saves with the mutex released and exits once stopping with
 * nothing pending.
 */
#include "app/mouse_change_writer.h"

namespace tq580 {

MouseChangeWriter::MouseChangeWriter(Save save) : save_(std::move(save)), thread_([this] { run(); }) {}

MouseChangeWriter::~MouseChangeWriter() {
    stop();
}

void MouseChangeWriter::request(const MouseChange& change) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        pending_[static_cast<std::size_t>(change.field)] = change;
    }
    wake_.notify_one();
}

void MouseChangeWriter::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void MouseChangeWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_[0] || pending_[1]; });
        for (auto& slot : pending_) {
            if (!slot) continue;
            const MouseChange change = *slot;
            slot.reset();
            // The save runs unlocked: requests keep coming in meanwhile.
            lock.unlock();
            save_(change);
            lock.lock();
        }
        // Pending changes are saved before the thread exits, so stop does not drop anything
        // requested before it.
        if (stopping_ && !pending_[0] && !pending_[1]) return;
    }
}

} // namespace tq580
