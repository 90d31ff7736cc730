#pragma once
// tq580ctl's side of the session-bus interface: the calls of the running
// program (the window or `tq580ctl run`), each answered with the service's
// named error when it refuses.
#include "ports/bus_port.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tq580::platform {

class BusClient {
  public:
    // The session bus when the program's name has an owner on it; nothing
    // otherwise (no session bus, or the program does not run).
    static std::unique_ptr<BusClient> ConnectToRunning(const BusAddress& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    BusError getSettings(SettingPairs& settings);
    BusError setSettings(const SettingPairs& settings);
    BusError selectProfile(std::int32_t profile);
    BusError apply();
    BusError playMacro(std::int32_t macro);
    BusError showWindow();
    BusError listAppRules(BusAppRules& rules);
    BusError setAppRule(const std::string& app, std::int32_t profile);
    BusError removeAppRule(const std::string& app);
    BusError setDefaultAppProfile(std::int32_t profile);
    BusError properties(BusProperties& properties);
    // The process that owns the name (0 unknown).
    std::int64_t ownerPid();

  private:
    BusClient(void* bus, BusAddress address);
    void* bus_; // sd_bus
    BusAddress address_;
};

} // namespace tq580::platform
