#pragma once
// What the running program offers other processes (desktop widgets, scripts,
// tq580ctl) on the session bus: the operations of its interface and its
// properties, as plain C++. BusService serves any BusPort on sd-bus; the
// controller's port (app/controller_bus_port.h) is the one the window and
// `tq580ctl run` serve.
//
// Adding a method: a virtual here, its body in ControllerBusPort, an entry in
// the service's table (bus_service.cpp), a call in BusClient when tq580ctl
// uses it, and the interface description packaging/dbus/<interface>.xml (a
// test compares it with what is served).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tq580 {

// Where the service is found: bus name, object path, interface.
struct BusAddress {
    std::string name;
    std::string path;
    std::string interface;
};

// A failed call: the D-Bus error name and a message for the user. An empty
// name is success.
struct BusError {
    std::string name;
    std::string message;
    explicit operator bool() const { return !name.empty(); }
};

using SettingPairs = std::vector<std::pair<std::string, std::string>>;

// The read-only properties, as the owner thread sees them.
struct BusProperties {
    bool connected = false;
    std::int32_t profile = 0;              // 1-5 (another number: none selected)
    std::int32_t activeDpiStep = 0;        // 0-3
    std::string language;                  // "en" or "zh"
    std::string devicePath;                // "" while the mouse is not open
    std::string program;                   // "window" or "service" (tq580ctl run)
    std::string settingsFile;              // the config.ini it keeps, absolute
    std::string threadPriority;            // what the worker threads obtained, "" unknown
    std::vector<std::string> profileNames; // of profiles 1-5 as shown ("" none), in the language
    friend bool operator==(const BusProperties&, const BusProperties&) = default;
};

// The rules that switch the profile by the application in front, as kept in
// the settings file.
struct BusAppRules {
    std::vector<std::pair<std::string, std::int32_t>> rules; // application, profile 1-5; file order
    std::int32_t defaultProfile = 0;                         // 0: none
    std::vector<std::string> leftOut;                        // entries that cannot be used, and why
};

// Called on the thread that owns the controller (the one that dispatches the
// bus), one call at a time.
class BusPort {
  public:
    virtual ~BusPort() = default;

    // The settings-file keys of the current profile as in memory, in the
    // file's order (the keys of `tq580ctl show`).
    virtual SettingPairs getSettings() const = 0;
    // Each pair checked, in order, before anything changes; then the profile
    // is saved as the window's Save saves it.
    virtual BusError setSettings(const SettingPairs& pairs) = 0;
    // Profile 1-5 into memory, as the window's profile buttons (nothing sent).
    virtual BusError selectProfile(std::int32_t profile) = 0;
    // The window's Apply: the 15 reports, the desktop and the save.
    virtual BusError apply() = 0;
    // User macro 1-12 played as a button bound to it plays it.
    virtual BusError playMacro(std::int32_t macro) = 0;
    // Brings the window up; `activationToken` (xdg-activation, from the
    // caller's launcher; may be empty) lets a Wayland compositor raise it.
    virtual BusError showWindow(const std::string& activationToken) = 0;

    // The application rules; a rule of the same application in another case
    // is replaced. Read from the file each time: the follower and the rules
    // dialog read it at every focus change.
    virtual BusError listAppRules(BusAppRules& rules) const = 0;
    virtual BusError setAppRule(const std::string& app, std::int32_t profile) = 0;
    virtual BusError removeAppRule(const std::string& app) = 0;
    // 0: applications without a rule keep the profile in use.
    virtual BusError setDefaultAppProfile(std::int32_t profile) = 0;

    // The name of profile 1-5 ("" takes it away), kept in the settings file.
    virtual BusError setProfileName(std::int32_t profile, const std::string& name) = 0;
    // The whole setup from a backup file of `tq580ctl backup` (an absolute
    // path the program reads itself): checked, replaced all or nothing,
    // pushed to the mouse.
    virtual BusError restore(const std::string& file) = 0;

    virtual BusProperties properties() const = 0;
    // `changed` is to be called, from any thread, whenever a property may
    // have changed; the service compares and tells the bus on its thread.
    virtual void watch(std::function<void()> changed) = 0;
};

} // namespace tq580
