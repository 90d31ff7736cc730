#pragma once
// What the player tests share: a write handle that records
// every feature report with the virtual time it was sent at, a launcher that
// records launches, and a rig holding one instance of everything the player
// works on.
#include "device/clock.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "macros/macro_store.h"
#include "player/player.h"
#include "ports/hid_bus.h"
#include "ports/program_launcher.h"
#include "settings/mouse_settings.h"
#include "tests/common/temp_folder.h"
#include "tests/common/virtual_clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tq580::test {

// The commands of the two input reports a macro sends.
inline constexpr std::uint8_t KeyStateCommand = 0x15;
inline constexpr std::uint8_t ButtonStateCommand = 0x16;

inline std::chrono::milliseconds Since(Clock::TimePoint start, Clock::TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - start);
}

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

struct SentReport {
    Clock::TimePoint at;
    Bytes bytes;
};

// A feature collection opened for writing. onSend runs after each report is
// recorded, with its index, and may move the clock or feed the hand-over.
class RecordingHandle final : public HidHandle {
  public:
    explicit RecordingHandle(Clock& clock) : clock_(clock) {}

    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            sent_.push_back({clock_.now(), Bytes(report.begin(), report.end())});
            index = sent_.size() - 1;
        }
        if (onSend) onSend(index);
        return true;
    }
    int readInputReport(std::span<std::uint8_t>) override { return -1; }
    void cancel() override {}

    std::vector<SentReport> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return sent_.size();
    }

    std::function<void(std::size_t index)> onSend;

  private:
    Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<SentReport> sent_;
};

class RecordingLauncher final : public ProgramLauncher {
  public:
    bool launch(DesktopProgram program) override {
        std::lock_guard lock(mutex_);
        launches_.push_back(program);
        return true;
    }
    std::vector<DesktopProgram> launches() const {
        std::lock_guard lock(mutex_);
        return launches_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<DesktopProgram> launches_;
};

// Everything one player works on. Nothing hears of DPI-step and report-rate
// changes unless a test sets context.settingChanged.
struct PlayerRig {
    explicit PlayerRig(Clock& clock);

    // The button whose press the mouse reports, handed over as the reader
    // does (answering it as the program's reader does when `answering`).
    void press(std::size_t button, std::uint8_t valueByte = 0);
    // From now on presses are answered on the reading thread (ReaderAnswer).
    void answerPresses();
    // Binds `button` to user macro slot `slot` and fills the slot.
    void bindUserMacro(std::size_t button, int slot, const MacroRecord& record);

    MouseSettings settings;
    MacroStore macros;
    DeviceLink link;
    FeatureReport report;
    ButtonHandOver handOver;
    RecordingHandle handle;
    RecordingLauncher launcher;
    PlayerContext context;
    AnsweredPress answered;
    ReaderAnswer answer{context};
    bool answering = false;
};

// A macro of key presses and releases with the given delays; codes start at
// usage 4 (A) and every event alternates press, release of the same key.
MacroRecord KeyMacro(const std::vector<std::uint16_t>& delaysMs, std::uint8_t looping = 0,
                     std::uint16_t loopCount = 0);

// Input byte 1 of a press of button b: 0xF0 + its hardware id.
std::uint8_t ButtonByte(std::size_t button);

} // namespace tq580::test
