#pragma once
// tq580ctl's side of the session-bus interface: the calls of the running
// program (the window or `tq580ctl run`), each answered with the service's
// named error when it refuses.
#include "ports/bus_port.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tq580::platform {

// The name of the error of a call the peer did not answer in time.
inline constexpr const char* kNoAnswerError = "org.freedesktop.DBus.Error.NoReply";
// How long a call that only reads may wait for its answer, and one that
// makes the program write to the mouse or its files: a stuck peer ends the
// command with kNoAnswerError after these, instead of the bus's 25 s or more.
inline constexpr std::chrono::seconds kReadAnswerTime{3};
inline constexpr std::chrono::seconds kWriteAnswerTime{10};

class BusClient {
  public:
    // The session bus when the program's name has an owner on it; nothing
    // otherwise (no session bus, or the program does not run). Every call
    // goes to the connection that owned the name here (its unique name), so
    // a process that takes the name later never gets them.
    static std::unique_ptr<BusClient> ConnectToRunning(const BusAddress& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    BusError getSettings(SettingPairs& settings);
    BusError setSettings(const SettingPairs& settings);
    BusError selectProfile(std::int32_t profile);
    BusError apply();
    BusError playMacro(std::int32_t macro);
    // With a token (may be empty: plain ShowWindow, as older programs serve).
    BusError showWindow(const std::string& activationToken = {});
    BusError listAppRules(BusAppRules& rules);
    BusError setAppRule(const std::string& app, std::int32_t profile);
    BusError removeAppRule(const std::string& app);
    BusError setDefaultAppProfile(std::int32_t profile);
    BusError setProfileName(std::int32_t profile, const std::string& name);
    BusError restore(const std::string& file);
    BusError properties(BusProperties& properties);
    // The process that owned the name when connecting (0 unknown).
    std::int64_t ownerPid() const { return ownerPid_; }

  private:
    BusClient(void* bus, BusAddress address, std::string owner, std::int64_t ownerPid);
    // A method of the interface at the owner, waiting `waited` at most.
    template <typename Append, typename Read>
    BusError invoke(const char* method, std::chrono::seconds waited, Append append, Read read);
    BusError failure(const void* error, int r, std::chrono::seconds waited) const;

    void* bus_; // sd_bus
    BusAddress address_;
    std::string owner_; // the unique name that owned address_.name
    std::int64_t ownerPid_;
};

} // namespace tq580::platform
