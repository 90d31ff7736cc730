#pragma once
// Test doubles for the apply and profile tests: a HID bus presenting the
// mouse's two collections whose write open records every feature report, and
// a desktop whose pointer settings live in memory and which logs every call.
#include "device/device_link.h"
#include "model/ids.h"
#include "ports/desktop_pointer.h"
#include "ports/hid_bus.h"
#include "tests/common/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tq580::test {

using Bytes = std::vector<std::uint8_t>;

// Shared between the bus and its handles: every report and desktop call in
// the order they happened.
struct CallLog {
    std::mutex mutex;
    std::vector<Bytes> reports;
    std::vector<std::string> events; // "report 07 10", "speed?", "speed=10", "repaint", ...

    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
};

class RecordingHandle final : public HidHandle {
  public:
    explicit RecordingHandle(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        std::lock_guard lock(log_->mutex);
        log_->reports.emplace_back(report.begin(), report.end());
        log_->events.push_back("report");
        return true;
    }
    int readInputReport(std::span<std::uint8_t>) override { return -1; }
    void cancel() override {}

  private:
    std::shared_ptr<CallLog> log_;
};

// The mouse's input and feature collections (feature reports of 8 bytes).
// With `writeOpenFails`, opening the feature collection for writing fails,
// as it does when another program holds the device.
class FakeMouseBus final : public HidBus {
  public:
    explicit FakeMouseBus(std::shared_ptr<CallLog> log, bool writeOpenFails = false)
        : log_(std::move(log)), writeOpenFails_(writeOpenFails) {}

    std::vector<HidCollectionInfo> enumerate() override {
        return {
            {"fake/mouse", static_cast<std::uint16_t>(kMouseVendorId),
             static_cast<std::uint16_t>(kMouseProductId), kInputUsagePage, kVendorCollectionUsage, 4, 0},
            {"fake/mouse", static_cast<std::uint16_t>(kMouseVendorId),
             static_cast<std::uint16_t>(kMouseProductId), kFeatureUsagePage, kVendorCollectionUsage, 0, 8},
        };
    }
    std::unique_ptr<HidHandle> open(const HidCollectionInfo& collection, HidAccess access) override {
        if (access == HidAccess::Write && (writeOpenFails_ || collection.usagePage != kFeatureUsagePage))
            return nullptr;
        return std::make_unique<RecordingHandle>(log_);
    }
    void setEventHandler(EventHandler) override {}

  private:
    std::shared_ptr<CallLog> log_;
    bool writeOpenFails_;
};

// Pointer settings held in memory; an empty value makes its get call fail
// (the desktop has no such setting).
class RecordingDesktop final : public DesktopPointer {
  public:
    RecordingDesktop(std::shared_ptr<CallLog> log, std::optional<int> initialSpeed,
                     std::optional<int> initialLines)
        : speed(initialSpeed), lines(initialLines), log_(std::move(log)) {}

    std::optional<int> pointerSpeed() override {
        log_->add("speed?");
        return speed;
    }
    bool setPointerSpeed(int value) override {
        log_->add("speed=" + std::to_string(value));
        speed = value;
        return true;
    }
    std::optional<int> wheelScrollLines() override {
        log_->add("lines?");
        return lines;
    }
    bool setWheelScrollLines(int value) override {
        log_->add("lines=" + std::to_string(value));
        lines = value;
        return true;
    }

    std::optional<int> speed;
    std::optional<int> lines;

  private:
    std::shared_ptr<CallLog> log_;
};

} // namespace tq580::test
