/*
 * Assembles the parts a controller needs in a live session: a bus opener tied to the chosen
 * emulator socket, a precise clock, a desktop pointer, the launcher and the mouse lock. The
 * pointer is either probed lazily or is the None backend. Both priority callbacks share one
 * scheduling object and its log through a shared pointer. So every thread that raises itself is
 * recorded in the same log that threadPriority later describes.
 */
#include "app/system_parts.h"

#include "app/bus_choice.h"
#include "platform/desktop/desktop_pointer_linux.h"
#include "platform/desktop/launcher.h"
#include "platform/hid/mouse_lock.h"
#include "platform/realtime/linux_scheduling.h"
#include "platform/realtime/precise_clock.h"
#include "platform/realtime/thread_priority.h"

#include <memory>

namespace tq580 {
namespace {

// The session's pointer backend, chosen at its first use: commands that
// never touch the desktop never probe it.
class LazyDesktopPointer final : public DesktopPointer {
  public:
    std::optional<int> pointerSpeed() override { return backend().pointerSpeed(); }
    bool setPointerSpeed(int speed) override { return backend().setPointerSpeed(speed); }
    std::optional<int> wheelScrollLines() override { return backend().wheelScrollLines(); }
    bool setWheelScrollLines(int lines) override { return backend().setWheelScrollLines(lines); }

  private:
    // Made on the first call to any of the four overrides; later calls reuse it.
    DesktopPointer& backend() {
        if (!backend_) backend_ = platform::MakeSessionDesktopPointer();
        return *backend_;
    }
    std::unique_ptr<DesktopPointer> backend_;
};

} // namespace

ControllerParts MakeSystemParts(const SystemOptions& options) {
    ControllerParts parts;
    // Chosen once here and captured by value, so every openBus call opens the same socket even if
    // the environment changes later.
    const std::string socket =
        options.emulatorSocket.empty() ? EmulatorSocketFromEnvironment() : options.emulatorSocket;
    parts.openBus = [socket](std::string& error) { return OpenHidBus(socket, error); };
    parts.clock = std::make_unique<platform::PreciseClock>();
    if (options.desktop)
        parts.desktop = std::make_unique<LazyDesktopPointer>();
    else
        parts.desktop = platform::MakeDesktopPointer(platform::DesktopBackendKind::None, nullptr);
    parts.launcher = std::make_unique<platform::DesktopLauncher>();
    parts.otherSenders = platform::MakeMouseLock();
    // Real-time where the system allows it (directly or through rtkit).
    struct Priorities {
        platform::LinuxScheduling scheduling;
        // The log is built from the scheduling member, which is declared first and so already
        // exists when the log is made.
        platform::ThreadPriorityLog log{scheduling};
    };
    // Shared so that the scheduling state lives as long as either callback or any copy of it.
    auto priorities = std::make_shared<Priorities>();
    parts.threadStarted = [priorities](std::string_view thread) {
        priorities->log.raiseCurrentThread(thread);
    };
    // rtkit may take up to a second per request.
    parts.threadPriority = [priorities] { return priorities->log.describe(2, std::chrono::seconds(5)); };
    return parts;
}

} // namespace tq580
