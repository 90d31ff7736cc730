#pragma once
// A HID bus in memory: collections the test lists, handles that record every
// feature report and deliver input reports the test queues.
#include "device/clock.h"
#include "device/report_descriptor.h"
#include "model/report_descriptor.h"
#include "ports/hid_bus.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tq580::test {

using Bytes = std::vector<std::uint8_t>;

// One collection's open handle. Reads block until a report is queued, the
// handle is cancelled (0) or the device is removed (-1).
class FakeHidHandle final : public HidHandle {
  public:
    explicit FakeHidHandle(std::atomic<int>* liveCount = nullptr) : liveCount_(liveCount) {
        if (liveCount_) ++*liveCount_;
    }
    ~FakeHidHandle() override {
        if (liveCount_) --*liveCount_;
    }

    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        // A slow device: the caller's buffer must stay untouched until the send returns.
        const Bytes before(report.begin(), report.end());
        if (sendDelay.count() > 0) std::this_thread::sleep_for(sendDelay);
        std::lock_guard lock(mutex_);
        if (!std::equal(before.begin(), before.end(), report.begin())) ++changedDuringSend_;
        sent_.emplace_back(report.begin(), report.end());
        return !removed_;
    }

    int readInputReport(std::span<std::uint8_t> buffer) override {
        std::unique_lock lock(mutex_);
        ++reads_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return cancelled_ || removed_ || !queued_.empty(); });
        if (cancelled_) return 0;
        if (removed_) return -1;
        const Bytes report = std::move(queued_.front());
        queued_.pop_front();
        const std::size_t n = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), n, buffer.begin());
        return static_cast<int>(n);
    }

    std::chrono::microseconds sendDelay{0};

    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

    void queue(Bytes report) {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(report));
        changed_.notify_all();
    }

    // The device goes away: a blocked read and every later one return -1.
    void remove() {
        std::lock_guard lock(mutex_);
        removed_ = true;
        changed_.notify_all();
    }

    std::vector<Bytes> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Sends whose buffer another thread changed while the device read it.
    int changedDuringSend() const {
        std::lock_guard lock(mutex_);
        return changedDuringSend_;
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    bool cancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    bool drained() const {
        std::lock_guard lock(mutex_);
        return queued_.empty();
    }

    // Blocks until `count` reads have been started (every queued report
    // taken and the reader back in a read).
    void waitForReads(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reads_ >= count; });
    }

  private:
    std::atomic<int>* liveCount_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Bytes> queued_;
    std::vector<Bytes> sent_;
    int reads_ = 0;
    int changedDuringSend_ = 0;
    bool cancelled_ = false;
    bool removed_ = false;
};

struct FakeOpen {
    std::string path;
    std::uint16_t usagePage;
    HidAccess access;
    FakeHidHandle* handle; // nullptr when the open failed; valid while its owner keeps it
};

class FakeHidBus final : public HidBus {
  public:
    std::vector<HidCollectionInfo> collections;
    std::vector<std::string> failingPaths; // opens of these paths fail, except Query
    std::vector<std::string> absentPaths;  // every open of these paths fails
    bool failReadOpens = false;
    std::vector<FakeOpen> opens;
    std::atomic<int> liveHandles{0};
    EventHandler handler;

    std::vector<HidCollectionInfo> enumerate() override { return collections; }

    std::unique_ptr<HidHandle> open(const HidCollectionInfo& collection, HidAccess access) override {
        const auto listed = [&](const std::vector<std::string>& paths) {
            return std::find(paths.begin(), paths.end(), collection.path) != paths.end();
        };
        const bool fails = listed(absentPaths) || (access != HidAccess::Query && listed(failingPaths)) ||
                           (access == HidAccess::Read && failReadOpens);
        if (fails) {
            opens.push_back({collection.path, collection.usagePage, access, nullptr});
            return nullptr;
        }
        auto handle = std::make_unique<FakeHidHandle>(&liveHandles);
        opens.push_back({collection.path, collection.usagePage, access, handle.get()});
        return handle;
    }

    void setEventHandler(EventHandler h) override { handler = std::move(h); }

    std::size_t opensWith(HidAccess access) const {
        return static_cast<std::size_t>(
            std::count_if(opens.begin(), opens.end(), [&](const FakeOpen& o) { return o.access == access; }));
    }
};

// The collections of the mouse as two nodes: input and feature collection,
// with the report lengths of the mouse's descriptor.
inline HidCollectionInfo MouseCollection(std::string path, std::uint16_t usagePage, std::uint32_t vendorId,
                                         std::uint32_t productId) {
    static const ReportDescriptor mouse = ParseReportDescriptor(kMouseReportDescriptor).value();
    HidCollectionInfo info;
    info.path = std::move(path);
    info.vendorId = static_cast<std::uint16_t>(vendorId);
    info.productId = static_cast<std::uint16_t>(productId);
    info.usagePage = usagePage;
    info.usage = 1;
    for (const DescriptorCollection& c : mouse.collections)
        if (c.usagePage == usagePage) {
            info.inputReportLength = c.inputReportLength;
            info.featureReportLength = c.featureReportLength;
        }
    return info;
}

} // namespace tq580::test
