#include "platform/dbus/bus_client.h"

#include <cstring>
#include <systemd/sd-bus.h>

namespace tq580::platform {
namespace {

sd_bus* Bus(void* bus) {
    return static_cast<sd_bus*>(bus);
}

// The reply's error as the service named it, or the transport's failure.
BusError Failure(const sd_bus_error& error, int r) {
    if (::sd_bus_error_is_set(&error))
        return {error.name, error.message != nullptr ? error.message : error.name};
    return {"org.freedesktop.DBus.Error.Failed", std::strerror(-r)};
}

// A call whose arguments `append` adds; `read` takes the reply.
template <typename Append, typename Read>
BusError Call(sd_bus* bus, const BusAddress& at, const char* method, Append append, Read read) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = ::sd_bus_message_new_method_call(bus, &call, at.name.c_str(), at.path.c_str(),
                                             at.interface.c_str(), method);
    if (r >= 0) r = append(call);
    if (r >= 0) r = ::sd_bus_call(bus, call, 0, &error, &reply);
    if (r >= 0) r = read(reply);
    BusError result = r < 0 ? Failure(error, r) : BusError{};
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    ::sd_bus_message_unref(call);
    return result;
}

constexpr auto kNoArguments = [](sd_bus_message*) { return 0; };
constexpr auto kNoReply = [](sd_bus_message*) { return 0; };

} // namespace

std::unique_ptr<BusClient> BusClient::ConnectToRunning(const BusAddress& address) {
    sd_bus* bus = nullptr;
    if (::sd_bus_open_user(&bus) < 0) return nullptr;
    // Calls wait for the program's operations (an apply writes 15 reports and a file).
    ::sd_bus_set_method_call_timeout(bus, 30'000'000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    int r = ::sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "NameHasOwner", &error, &reply, "s", address.name.c_str());
    if (r >= 0) r = ::sd_bus_message_read(reply, "b", &owned);
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    if (r < 0 || owned == 0) {
        ::sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    return std::unique_ptr<BusClient>(new BusClient(bus, address));
}

BusClient::BusClient(void* bus, BusAddress address) : bus_(bus), address_(std::move(address)) {}

BusClient::~BusClient() {
    ::sd_bus_flush_close_unref(Bus(bus_));
}

BusError BusClient::getSettings(SettingPairs& settings) {
    settings.clear();
    return Call(Bus(bus_), address_, "GetSettings", kNoArguments, [&settings](sd_bus_message* reply) {
        int r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{ss}");
        const char* key = nullptr;
        const char* value = nullptr;
        while (r >= 0 && (r = ::sd_bus_message_read(reply, "{ss}", &key, &value)) > 0)
            settings.emplace_back(key, value);
        return r < 0 ? r : ::sd_bus_message_exit_container(reply);
    });
}

BusError BusClient::setSettings(const SettingPairs& settings) {
    return Call(
        Bus(bus_), address_, "SetSettings",
        [&settings](sd_bus_message* call) {
            int r = ::sd_bus_message_open_container(call, SD_BUS_TYPE_ARRAY, "{ss}");
            for (const auto& [key, value] : settings)
                if (r >= 0) r = ::sd_bus_message_append(call, "{ss}", key.c_str(), value.c_str());
            return r < 0 ? r : ::sd_bus_message_close_container(call);
        },
        kNoReply);
}

BusError BusClient::selectProfile(std::int32_t profile) {
    return Call(
        Bus(bus_), address_, "SelectProfile",
        [profile](sd_bus_message* call) { return ::sd_bus_message_append(call, "i", profile); }, kNoReply);
}

BusError BusClient::apply() {
    return Call(Bus(bus_), address_, "Apply", kNoArguments, kNoReply);
}

BusError BusClient::playMacro(std::int32_t macro) {
    return Call(
        Bus(bus_), address_, "PlayMacro",
        [macro](sd_bus_message* call) { return ::sd_bus_message_append(call, "i", macro); }, kNoReply);
}

BusError BusClient::showWindow() {
    return Call(Bus(bus_), address_, "ShowWindow", kNoArguments, kNoReply);
}

BusError BusClient::listAppRules(BusAppRules& rules) {
    rules = {};
    return Call(Bus(bus_), address_, "ListAppRules", kNoArguments, [&rules](sd_bus_message* reply) {
        int r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(si)");
        const char* text = nullptr;
        std::int32_t profile = 0;
        while (r >= 0 && (r = ::sd_bus_message_read(reply, "(si)", &text, &profile)) > 0)
            rules.rules.emplace_back(text, profile);
        if (r >= 0) r = ::sd_bus_message_exit_container(reply);
        if (r >= 0) r = ::sd_bus_message_read(reply, "i", &rules.defaultProfile);
        if (r >= 0) r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "s");
        while (r >= 0 && (r = ::sd_bus_message_read(reply, "s", &text)) > 0)
            rules.leftOut.emplace_back(text);
        return r < 0 ? r : ::sd_bus_message_exit_container(reply);
    });
}

BusError BusClient::setAppRule(const std::string& app, std::int32_t profile) {
    return Call(
        Bus(bus_), address_, "SetAppRule",
        [&](sd_bus_message* call) { return ::sd_bus_message_append(call, "si", app.c_str(), profile); },
        kNoReply);
}

BusError BusClient::removeAppRule(const std::string& app) {
    return Call(
        Bus(bus_), address_, "RemoveAppRule",
        [&](sd_bus_message* call) { return ::sd_bus_message_append(call, "s", app.c_str()); }, kNoReply);
}

BusError BusClient::setDefaultAppProfile(std::int32_t profile) {
    return Call(
        Bus(bus_), address_, "SetDefaultAppProfile",
        [profile](sd_bus_message* call) { return ::sd_bus_message_append(call, "i", profile); }, kNoReply);
}

BusError BusClient::properties(BusProperties& p) {
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = ::sd_bus_call_method(Bus(bus_), address_.name.c_str(), address_.path.c_str(),
                                 "org.freedesktop.DBus.Properties", "GetAll", &error, &reply, "s",
                                 address_.interface.c_str());
    if (r >= 0) r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}");
    while (r >= 0 && (r = ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* name = nullptr;
        r = ::sd_bus_message_read(reply, "s", &name);
        const std::string_view n = r >= 0 ? name : "";
        const char* text = nullptr;
        int flag = 0;
        if (n == "Connected") {
            r = ::sd_bus_message_read(reply, "v", "b", &flag);
            p.connected = flag != 0;
        } else if (n == "Profile") {
            r = ::sd_bus_message_read(reply, "v", "i", &p.profile);
        } else if (n == "ActiveDpiStep") {
            r = ::sd_bus_message_read(reply, "v", "i", &p.activeDpiStep);
        } else if (n == "Language" || n == "DevicePath" || n == "Program" || n == "SettingsFile" ||
                   n == "ThreadPriority") {
            r = ::sd_bus_message_read(reply, "v", "s", &text);
            if (r >= 0)
                (n == "Language"       ? p.language
                 : n == "DevicePath"   ? p.devicePath
                 : n == "Program"      ? p.program
                 : n == "SettingsFile" ? p.settingsFile
                                       : p.threadPriority) = text;
        } else if (r >= 0) {
            r = ::sd_bus_message_skip(reply, "v");
        }
        if (r >= 0) r = ::sd_bus_message_exit_container(reply);
    }
    BusError result = r < 0 ? Failure(error, r) : BusError{};
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    return result;
}

std::int64_t BusClient::ownerPid() {
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::uint32_t pid = 0;
    int r = ::sd_bus_call_method(Bus(bus_), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID", &error, &reply, "s",
                                 address_.name.c_str());
    if (r >= 0) r = ::sd_bus_message_read(reply, "u", &pid);
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    return r < 0 ? 0 : pid;
}

} // namespace tq580::platform
