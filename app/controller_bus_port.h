#pragma once
// The controller's side of the bus interface: each call of another process
// becomes the controller operation the window or tq580ctl would call, with
// the same checks and words. Lives on the controller's owner thread.
#include "app/controller.h"
#include "common/identity.h"
#include "ports/bus_port.h"

#include <functional>
#include <mutex>
#include <string>

namespace tq580 {

// The program's name, object and interface on the session bus.
inline BusAddress ProgramBusAddress() {
    return {std::string(kApplicationId), std::string(kBusObjectPath), std::string(kBusInterface)};
}

// The error names a call may return, after the interface's prefix.
namespace bus_errors {
inline const std::string kPrefix = std::string(kApplicationId) + ".Error.";
inline const std::string UnknownKey = kPrefix + "UnknownKey";     // no settings key of that name
inline const std::string InvalidValue = kPrefix + "InvalidValue"; // not a number, or out of range
inline const std::string Refused = kPrefix + "Refused";           // a rule (last left click, last DPI step)
inline const std::string InvalidProfile = kPrefix + "InvalidProfile"; // not 1-5, or none selected
inline const std::string NoSuchMacro = kPrefix + "NoSuchMacro";
inline const std::string NoMouse = kPrefix + "NoMouse";               // not connected, or it took less
inline const std::string Busy = kPrefix + "Busy";                     // a macro or button action plays
inline const std::string FileError = kPrefix + "FileError";           // config.ini could not be written
inline const std::string NotSupported = kPrefix + "NotSupported";     // no window in this program
inline const std::string InvalidAppName = kPrefix + "InvalidAppName"; // cannot name an application rule
inline const std::string NoSuchRule = kPrefix + "NoSuchRule";         // no rule for that application
inline const std::string InvalidName = kPrefix + "InvalidName";       // a profile name that cannot be kept
} // namespace bus_errors

class ControllerBusPort final : public BusPort, private ControllerListener {
  public:
    // Brings the window up with the caller's xdg-activation token (may be empty).
    using ShowWindow = std::function<void(const std::string& activationToken)>;
    // `program`: "window" or "service"; `showWindow` empty where there is no
    // window (ShowWindow then fails with NotSupported).
    ControllerBusPort(Controller& controller, std::string program, ShowWindow showWindow = {});
    ~ControllerBusPort() override; // stops listening
    ControllerBusPort(const ControllerBusPort&) = delete;
    ControllerBusPort& operator=(const ControllerBusPort&) = delete;

    SettingPairs getSettings() const override;
    BusError setSettings(const SettingPairs& pairs) override;
    BusError selectProfile(std::int32_t profile) override;
    BusError apply() override;
    BusError playMacro(std::int32_t macro) override;
    BusError showWindow(const std::string& activationToken) override;
    BusError listAppRules(BusAppRules& rules) const override;
    BusError setAppRule(const std::string& app, std::int32_t profile) override;
    BusError removeAppRule(const std::string& app) override;
    BusError setDefaultAppProfile(std::int32_t profile) override;
    BusError setProfileName(std::int32_t profile, const std::string& name) override;
    BusError restore(const std::string& file) override;
    BusProperties properties() const override;
    void watch(std::function<void()> changed) override;

  private:
    void changed();
    // Any thread: every change the controller reports may move a property.
    void settingsChanged() override { changed(); }
    void dpiStepChangedByMouse(std::size_t) override { changed(); }
    void mouseArrived(bool) override { changed(); }
    void mouseRemoved() override { changed(); }
    void languageSwitched(LanguageFlag) override { changed(); }

    Controller& controller_;
    std::string program_;
    std::string settingsFile_;
    ShowWindow showWindow_;
    std::mutex watchMutex_;
    std::function<void()> watch_;
};

} // namespace tq580
