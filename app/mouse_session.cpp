#include "app/mouse_session.h"

#include "app/controller.h"
#include "app/controller_state.h"
#include "app/mouse_change_writer.h"
#include "app/mouse_service.h"
#include "device/device_link.h"

#include <filesystem>
#include <system_error>

namespace tq580 {

MouseSession::MouseSession(ControllerState& state, Controller& controller)
    : state_(state), controller_(controller) {
    state_.startPushGate = [this] { awaitStartPush(); };
}

MouseSession::~MouseSession() {
    if (bus_) bus_->setEventHandler({});
    stopThreads();
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

Outcome MouseSession::startUp(const StartUpSteps& steps) {
    Outcome result;
    const auto end = [&](Outcome outcome) {
        if (!outcome.done()) releaseMouse();
        return outcome;
    };
    if (auto loaded = controller_.profiles().loadSettings(); !loaded.done()) return end(loaded);
    // A number outside 1-5 keeps the profile the file names.
    if (steps.profile) (void)controller_.profiles().selectProfile(*steps.profile);
    if (steps.settingsLoaded && !steps.settingsLoaded())
        return end(OutcomeOf(Outcome::Kind::ViewRefused, {}));
    // A missing macro file has been shown; the start goes on without those macros.
    (void)controller_.macros().loadMacros();
    if (auto found = connect(); !found.done()) {
        if (steps.plugInPrompt) state_.prompts.showMessage(PlugInPrompt(state_.program.languageFlag));
        return end(found);
    }
    startService();
    // Every start writes the same again: no flush of the folder to wait for.
    // The settle, the reports and the release step are the longest part of
    // the start: sent beside the caller, which goes on to its first frame.
    controller_.profiles().prepareStartPush();
    pushed_ = steps.pushed;
    pushTold_ = false;
    startPush_ = std::thread([this, post = steps.post, self = std::weak_ptr<MouseSession*>(self_)] {
        state_.parts.clock->sleepFor(kSettleBeforePush);
        const ApplyResult pushed = controller_.profiles().sendStartPush();
        {
            std::lock_guard lock(pushMutex_);
            pushResult_ = pushed;
        }
        pushEnded_.notify_all();
        if (post)
            post([self] {
                if (const auto session = self.lock()) (*session)->tellStartPush();
            });
        // A program killed while its macro held a key left it down in the mouse.
        ReleaseAllInputs(state_.program.report, state_.program.link, *state_.parts.clock);
    });
    if (!steps.post) {
        std::unique_lock lock(pushMutex_);
        pushEnded_.wait(lock, [this] { return pushResult_.has_value(); });
        result.applied = *pushResult_;
        lock.unlock();
        tellStartPush();
    }
    return end(result);
}

void MouseSession::awaitStartPush() {
    if (startPush_.joinable()) startPush_.join();
    tellStartPush();
}

void MouseSession::tellStartPush() {
    if (pushTold_) return;
    std::optional<ApplyResult> pushed;
    {
        std::lock_guard lock(pushMutex_);
        pushed = pushResult_;
    }
    if (!pushed) return; // still under way: told when it ends
    pushTold_ = true;
    controller_.profiles().startPushed(*pushed);
    if (pushed_) pushed_(*pushed);
}

Outcome MouseSession::startOneShot(const OneShotSteps& steps) {
    if (auto loaded = controller_.profiles().loadSettings(); !loaded.done()) return loaded;
    if (steps.macros) {
        (void)controller_.macros().loadMacros(); // a missing file has been shown; required only where asked
        const auto file = state_.userMacroFile();
        std::error_code error;
        if (steps.macroFileRequired && !std::filesystem::exists(file, error))
            return OutcomeOf(Outcome::Kind::CannotRead, "cannot read the macro file " + file.string(), file);
    }
    return {};
}

Outcome MouseSession::connect() {
    using Kind = Outcome::Kind;
    if (!bus_) {
        std::string error;
        if (state_.parts.openBus) bus_ = state_.parts.openBus(error);
        if (!bus_) return OutcomeOf(Kind::NoBus, error);
    }
    auto& link = state_.program.link;
    if (DiscoverMouse(link, *bus_, state_.ids().vendorId, state_.ids().productId) == 0)
        return OutcomeOf(Kind::NotFound, "the TQ580 mouse was not found");
    if (link.writeHandle.load() == InvalidHidHandle() || link.readHandle.load() == InvalidHidHandle())
        return OutcomeOf(Kind::CannotOpen, "the TQ580 mouse was found but cannot be opened");
    return {};
}

void MouseSession::startService() {
    if (service_ || released_) return;
    writer_ =
        std::make_unique<MouseChangeWriter>([this](const MouseChange& change) { saveMouseChange(change); });
    service_ =
        std::make_unique<MouseService>(state_.program, *state_.parts.clock, *state_.parts.launcher,
                                       [this](MouseSettingChange change) { mouseChangedSetting(change); });
    service_->start(state_.parts.threadStarted);
    if (bus_) bus_->setEventHandler([this](const HidDeviceEvent& event) { handleDeviceEvent(event); });
}

ApplyResult MouseSession::pushSettings(ini::Durability durability) {
    state_.parts.clock->sleepFor(kSettleBeforePush);
    return controller_.profiles().applySettings(durability);
}

std::optional<ApplyResult> MouseSession::pushAfterWakeUp() {
    awaitStartPush();
    if (!connected()) return std::nullopt;
    return pushSettings(ini::Durability::Atomic);
}

void MouseSession::releaseMouse() {
    if (released_) return;
    released_ = true;
    pushTold_ = true; // the program ends: nobody is told of the push any more
    if (bus_) bus_->setEventHandler({});
    stopThreads();
    ReleaseMouse(state_.program.link, state_.program.report, *state_.parts.desktop);
}

void MouseSession::handleDeviceEvent(const HidDeviceEvent& event) {
    auto& link = state_.program.link;
    if (!IsMouseInterfaceEvent(link, event)) return;
    if (event.kind == HidDeviceEvent::Kind::Arrival) {
        if (link.connected.load() != 0 || !bus_) return;
        const bool found = DiscoverMouse(link, *bus_, state_.ids().vendorId, state_.ids().productId) != 0;
        state_.notify([found](ControllerListener& l) { l.mouseArrived(found); });
    } else {
        link.connected = 0;
        state_.notify([](ControllerListener& l) { l.mouseRemoved(); });
    }
}

Outcome MouseSession::playUserMacro(std::int32_t macro) {
    using Kind = Outcome::Kind;
    if (macro < 1 || macro > state_.program.macros.userMacroCount)
        return OutcomeOf(Kind::NoSuchMacro, "no user macro " + std::to_string(macro));
    awaitStartPush(); // the player's reports come after the start's
    if (!service_ || released_ || !connected())
        return OutcomeOf(Kind::NotRunning, "the mouse is not connected or the program does not run");
    const auto code = static_cast<std::int32_t>(kFirstUserMacroCode + macro - 1);
    if (!RequestFunction(state_.program.handOver, code))
        return OutcomeOf(Kind::Busy, "another action is playing");
    return {};
}

// ---------------------------------------------------------------------------
// State

bool MouseSession::connected() const {
    return state_.program.link.connected.load() != 0;
}
std::string MouseSession::devicePath() const {
    return DevicePath(state_.program.link);
}
std::string MouseSession::threadPriority() const {
    const auto& describe = state_.parts.threadPriority;
    return service_ && describe ? describe() : std::string();
}
bool MouseSession::actionPlaying() const {
    return state_.program.handOver.actionPending.load(std::memory_order_acquire) != 0;
}

std::optional<Outcome> MouseSession::requireMouse() {
    if (connected()) return std::nullopt;
    if (service_) return OutcomeOf(Outcome::Kind::NoMouse, "the TQ580 mouse is not connected");
    if (auto found = connect(); !found.done()) return found;
    state_.parts.clock->sleepFor(kSettleBeforePush);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// What mouse buttons change

// Reader thread: a press changed dpiLevel or usbSpeed (also while a macro
// plays). The value goes to the writer thread to be saved; nothing here waits
// for a file.
void MouseSession::mouseChangedSetting(MouseSettingChange change) {
    const auto& s = state_.program.settings;
    MouseChange pressed{change, s.currentProfile.load(), 0};
    if (change == MouseSettingChange::DpiLevel) {
        pressed.value = s.dpiLevel.load();
        controller_.profiles().savedByMouse(change, pressed.value);
        if (writer_) writer_->request(pressed);
        const auto step = static_cast<std::size_t>(pressed.value);
        state_.notify([step](ControllerListener& l) { l.dpiStepChangedByMouse(step); });
    } else {
        pressed.value = s.usbSpeed.load();
        controller_.profiles().savedByMouse(change, pressed.value);
        if (writer_) writer_->request(pressed);
        const auto speed = static_cast<std::uint8_t>(pressed.value);
        state_.notify([speed](ControllerListener& l) { l.usbSpeedChangedByMouse(speed); });
    }
}

// Writer thread: one key on its own into the profile of the press.
void MouseSession::saveMouseChange(const MouseChange& change) {
    MouseSettings value;
    FileStatus written;
    if (change.field == MouseSettingChange::DpiLevel) {
        value.dpiLevel = change.value;
        written = SaveDpiLevel(state_.settingsFile(), value, change.profile);
    } else {
        value.usbSpeed = static_cast<std::uint8_t>(change.value);
        written = SaveUsbSpeed(state_.settingsFile(), value, change.profile);
    }
    if (!written)
        state_.notify([&written](ControllerListener& l) { l.mouseChangeNotSaved(written.message); });
}

// Stops the worker threads, then saves what the mouse changed last.
void MouseSession::stopThreads() {
    if (startPush_.joinable()) startPush_.join(); // before the mouse may be let go of
    if (service_) service_->stop();
    if (writer_) writer_->stop();
}

} // namespace tq580
