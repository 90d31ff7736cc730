/*
 * Talks to the running program over the user session bus through sd-bus. ConnectToRunning looks up
 * the current unique owner of the program's well-known name and that owner's pid, and every later
 * call is sent to that unique name. Each public method gives invoke two lambdas, one that appends
 * arguments to a new method call and one that reads the reply; invoke runs the steps in order,
 * stops at the first negative result and turns it into a BusError through failure. properties
 * alone builds a GetAll request on the standard Properties interface and walks the returned
 * dictionary itself.
 */
#include "platform/dbus/bus_client.h"

#include <cerrno>
#include <cstring>
#include <systemd/sd-bus.h>

namespace tq580::platform {
namespace {

// The class holds the connection as void*; this casts it back to sd_bus*.
sd_bus* Bus(void* bus) {
    return static_cast<sd_bus*>(bus);
}

// sd-bus takes timeouts in microseconds: kReadAnswerTime of 3 s becomes 3000000.
std::uint64_t Microseconds(std::chrono::seconds time) {
    return static_cast<std::uint64_t>(std::chrono::microseconds(time).count());
}

// Placeholders for invoke when a call takes no arguments or its reply has nothing to read;
// returning 0 lets invoke go on to the next step.
constexpr auto kNoArguments = [](sd_bus_message*) { return 0; };
constexpr auto kNoReply = [](sd_bus_message*) { return 0; };

// A call to the bus daemon itself, with one string argument and a reply read by `read`.
template <typename Read>
int AskDaemon(sd_bus* bus, const char* method, const std::string& argument, Read read) {
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // This call has no explicit timeout, so it waits the connection's default, which
    // ConnectToRunning sets to kReadAnswerTime before the first call.
    int r = ::sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 method, &error, &reply, "s", argument.c_str());
    // `read` runs only after a successful call, and its result becomes the return value, so a
    // reply that cannot be parsed also counts as a failure.
    if (r >= 0) r = read(reply);
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    return r;
}

} // namespace

std::unique_ptr<BusClient> BusClient::ConnectToRunning(const BusAddress& address) {
    sd_bus* bus = nullptr;
    // Without a session bus there is nothing to reach, so the caller gets null just as when the
    // program does not run.
    if (::sd_bus_open_user(&bus) < 0) return nullptr;
    ::sd_bus_set_method_call_timeout(bus, Microseconds(kReadAnswerTime));
    // No owner: the daemon answers GetNameOwner with an error.
    std::string owner;
    // Reads the owner's unique name; `owner` is assigned only when the string could be read.
    int r = AskDaemon(bus, "GetNameOwner", address.name, [&owner](sd_bus_message* reply) {
        const char* unique = nullptr;
        const int read = ::sd_bus_message_read(reply, "s", &unique);
        if (read >= 0) owner = unique;
        return read;
    });
    // A failed lookup or an empty owner closes the connection again, so a null result never leaves
    // a bus open.
    if (r < 0 || owner.empty()) {
        ::sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    // A failed pid lookup does not fail the connection: the pid is then reported as 0, meaning
    // unknown.
    std::uint32_t pid = 0;
    r = AskDaemon(bus, "GetConnectionUnixProcessID", owner,
                  [&pid](sd_bus_message* reply) { return ::sd_bus_message_read(reply, "u", &pid); });
    // The pid is only used in failure's timeout message and by ownerPid().
    return std::unique_ptr<BusClient>(new BusClient(bus, address, owner, r < 0 ? 0 : pid));
}

BusClient::BusClient(void* bus, BusAddress address, std::string owner, std::int64_t ownerPid)
    : bus_(bus), address_(std::move(address)), owner_(std::move(owner)), ownerPid_(ownerPid) {}

// Flushes outgoing messages still queued before closing the connection.
BusClient::~BusClient() {
    ::sd_bus_flush_close_unref(Bus(bus_));
}

// The reply's error as the service named it, or the transport's failure.
BusError BusClient::failure(const void* e, int r, std::chrono::seconds waited) const {
    // `e` points to an sd_bus_error; the header only passes it as const void*.
    const auto& error = *static_cast<const sd_bus_error*>(e);
    // A timeout is checked first, because its message names the silent process and the wait, for
    // example "process 1234, the owner of NAME on the session bus, did not answer within 3 s";
    // with an unknown pid it says process 0.
    if (r == -ETIMEDOUT)
        return {kNoAnswerError, "process " + std::to_string(ownerPid_) + ", the owner of " + address_.name +
                                    " on the session bus, did not answer within " +
                                    std::to_string(waited.count()) + " s"};
    // An error the service set keeps the service's name, with the name doubling as the message
    // when the message is null.
    if (::sd_bus_error_is_set(&error))
        return {error.name, error.message != nullptr ? error.message : error.name};
    // Anything else is a local or transport failure: r is a negative errno, so -r gives strerror's
    // text under the generic Failed name.
    return {"org.freedesktop.DBus.Error.Failed", std::strerror(-r)};
}

template <typename Append, typename Read>
BusError BusClient::invoke(const char* method, std::chrono::seconds waited, Append append, Read read) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Addressed to owner_, the unique name, not address_.name, so a process that takes over the
    // name later never receives these calls.
    int r = ::sd_bus_message_new_method_call(Bus(bus_), &call, owner_.c_str(), address_.path.c_str(),
                                             address_.interface.c_str(), method);
    if (r >= 0) r = append(call);
    // Blocks for at most `waited`; a missed deadline returns -ETIMEDOUT, which failure reports as
    // kNoAnswerError.
    if (r >= 0) r = ::sd_bus_call(Bus(bus_), call, Microseconds(waited), &error, &reply);
    if (r >= 0) r = read(reply);
    // The BusError is built before error is freed, because failure copies the error's name and
    // message strings.
    BusError result = r < 0 ? failure(&error, r, waited) : BusError{};
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    ::sd_bus_message_unref(call);
    return result;
}

BusError BusClient::getSettings(SettingPairs& settings) {
    // Cleared first so the result holds only this reply's pairs; after a failed read it may hold
    // the pairs read before the failure.
    settings.clear();
    return invoke("GetSettings", kReadAnswerTime, kNoArguments, [&settings](sd_bus_message* reply) {
        int r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{ss}");
        const char* key = nullptr;
        const char* value = nullptr;
        // sd_bus_message_read returns a positive value per entry, 0 at the end of the array and a
        // negative value on error, so the loop leaves with r of 0 only when every entry was read.
        while (r >= 0 && (r = ::sd_bus_message_read(reply, "{ss}", &key, &value)) > 0)
            settings.emplace_back(key, value);
        return r < 0 ? r : ::sd_bus_message_exit_container(reply);
    });
}

BusError BusClient::setSettings(const SettingPairs& settings) {
    return invoke(
        "SetSettings", kWriteAnswerTime,
        [&settings](sd_bus_message* call) {
            int r = ::sd_bus_message_open_container(call, SD_BUS_TYPE_ARRAY, "{ss}");
            // After one append fails, r stays negative, the remaining pairs are skipped and the
            // array is not closed; an empty list sends an empty array.
            for (const auto& [key, value] : settings)
                if (r >= 0) r = ::sd_bus_message_append(call, "{ss}", key.c_str(), value.c_str());
            return r < 0 ? r : ::sd_bus_message_close_container(call);
        },
        kNoReply);
}

BusError BusClient::selectProfile(std::int32_t profile) {
    return invoke(
        "SelectProfile", kWriteAnswerTime,
        [profile](sd_bus_message* call) { return ::sd_bus_message_append(call, "i", profile); }, kNoReply);
}

BusError BusClient::apply() {
    return invoke("Apply", kWriteAnswerTime, kNoArguments, kNoReply);
}

BusError BusClient::playMacro(std::int32_t macro) {
    return invoke(
        "PlayMacro", kWriteAnswerTime,
        [macro](sd_bus_message* call) { return ::sd_bus_message_append(call, "i", macro); }, kNoReply);
}

BusError BusClient::showWindow(const std::string& activationToken) {
    // An empty token picks the argument-less ShowWindow method rather than sending an empty string
    // to ShowWindowWithToken.
    if (activationToken.empty()) return invoke("ShowWindow", kReadAnswerTime, kNoArguments, kNoReply);
    return invoke(
        "ShowWindowWithToken", kReadAnswerTime,
        [&activationToken](sd_bus_message* call) {
            return ::sd_bus_message_append(call, "s", activationToken.c_str());
        },
        kNoReply);
}

BusError BusClient::listAppRules(BusAppRules& rules) {
    // Reset first because the reply is read into it directly and its lists are only appended to.
    rules = {};
    // The reply is read in the order the service writes it: an array of (app, profile) pairs, then
    // the default profile, then an array of strings.
    return invoke("ListAppRules", kReadAnswerTime, kNoArguments, [&rules](sd_bus_message* reply) {
        int r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(si)");
        const char* text = nullptr;
        std::int32_t profile = 0;
        while (r >= 0 && (r = ::sd_bus_message_read(reply, "(si)", &text, &profile)) > 0)
            rules.rules.emplace_back(text, profile);
        if (r >= 0) r = ::sd_bus_message_exit_container(reply);
        // Read straight into defaultProfile once the rules array has been closed.
        if (r >= 0) r = ::sd_bus_message_read(reply, "i", &rules.defaultProfile);
        if (r >= 0) r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "s");
        while (r >= 0 && (r = ::sd_bus_message_read(reply, "s", &text)) > 0)
            rules.leftOut.emplace_back(text);
        return r < 0 ? r : ::sd_bus_message_exit_container(reply);
    });
}

BusError BusClient::setProfileName(std::int32_t profile, const std::string& name) {
    // Signature "is": the profile number comes before the name.
    return invoke(
        "SetProfileName", kWriteAnswerTime,
        [&](sd_bus_message* call) { return ::sd_bus_message_append(call, "is", profile, name.c_str()); },
        kNoReply);
}

BusError BusClient::restore(const std::string& file) {
    return invoke(
        "Restore", kWriteAnswerTime,
        [&](sd_bus_message* call) { return ::sd_bus_message_append(call, "s", file.c_str()); }, kNoReply);
}

// Signature "si": the app text comes before the profile number.
BusError BusClient::setAppRule(const std::string& app, std::int32_t profile) {
    return invoke(
        "SetAppRule", kWriteAnswerTime,
        [&](sd_bus_message* call) { return ::sd_bus_message_append(call, "si", app.c_str(), profile); },
        kNoReply);
}

BusError BusClient::removeAppRule(const std::string& app) {
    return invoke(
        "RemoveAppRule", kWriteAnswerTime,
        [&](sd_bus_message* call) { return ::sd_bus_message_append(call, "s", app.c_str()); }, kNoReply);
}

BusError BusClient::setDefaultAppProfile(std::int32_t profile) {
    return invoke(
        "SetDefaultAppProfile", kWriteAnswerTime,
        [profile](sd_bus_message* call) { return ::sd_bus_message_append(call, "i", profile); }, kNoReply);
}

BusError BusClient::properties(BusProperties& p) {
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Uses the connection's default timeout, kReadAnswerTime, which is why failure below receives
    // that value.
    int r = ::sd_bus_call_method(Bus(bus_), owner_.c_str(), address_.path.c_str(),
                                 "org.freedesktop.DBus.Properties", "GetAll", &error, &reply, "s",
                                 address_.interface.c_str());
    if (r >= 0) r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}");
    // Enters one dictionary entry per property; a return of 0 marks the end of the array and ends
    // the loop.
    while (r >= 0 && (r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* name = nullptr;
        r = ::sd_bus_message_read(reply, "s", &name);
        // When the name cannot be read, n is empty and no named branch matches; the last branch is
        // guarded on r so that nothing more is read, and the loop ends on the negative r.
        const std::string_view n = r >= 0 ? name : "";
        const char* text = nullptr;
        int flag = 0;
        if (n == "Connected") {
            // A D-Bus boolean is read into an int, then turned into bool.
            r = ::sd_bus_message_read(reply, "v", "b", &flag);
            p.connected = flag != 0;
        } else if (n == "Profile") {
            r = ::sd_bus_message_read(reply, "v", "i", &p.profile);
        } else if (n == "ActiveDpiStep") {
            r = ::sd_bus_message_read(reply, "v", "i", &p.activeDpiStep);
        } else if (n == "Language" || n == "DevicePath" || n == "Program" || n == "SettingsFile" ||
                   n == "ThreadPriority") {
            r = ::sd_bus_message_read(reply, "v", "s", &text);
            // The conditional expression chooses which string field receives the text, so one
            // assignment serves all five names.
            if (r >= 0)
                (n == "Language"       ? p.language
                 : n == "DevicePath"   ? p.devicePath
                 : n == "Program"      ? p.program
                 : n == "SettingsFile" ? p.settingsFile
                                       : p.threadPriority) = text;
        } else if (n == "ProfileNames") {
            // The value is a variant holding an array, so two containers are entered here and the
            // two exits below close them in reverse order.
            r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "as");
            if (r >= 0) r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "s");
            while (r >= 0 && (r = ::sd_bus_message_read(reply, "s", &text)) > 0)
                p.profileNames.emplace_back(text);
            if (r >= 0) r = ::sd_bus_message_exit_container(reply);
            if (r >= 0) r = ::sd_bus_message_exit_container(reply);
        } else if (r >= 0) {
            // Properties not handled here are skipped whole, so the parser stays on the boundary
            // of the next entry.
            r = ::sd_bus_message_skip(reply, "v");
        }
        // Leaves the dictionary entry so the next pass of the loop can enter the following one.
        if (r >= 0) r = ::sd_bus_message_exit_container(reply);
    }
    BusError result = r < 0 ? failure(&error, r, kReadAnswerTime) : BusError{};
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    return result;
}

} // namespace tq580::platform
