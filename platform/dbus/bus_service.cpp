/*
 * Serves the mouse interface on the session bus for the running program and forwards each method
 * call and property read to a BusPort. Start opens the user bus, registers the method and property
 * table, follows NameAcquired and asks for the well-known name with queueing, so a second instance
 * waits behind the present owner instead of failing. The caller polls the epoll descriptor from
 * fd() and calls dispatch when it is readable. The port's watch callback writes to an eventfd in
 * that epoll set, so a reported change wakes the same loop, which then processes bus messages and
 * emits PropertiesChanged for each property that differs from the last snapshot. Handlers return a
 * port's BusError to the caller as a named D-Bus error.
 */
#include "platform/dbus/bus_service.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace tq580::platform {

// Holds all sd-bus state; each handler finds it again through the userdata pointer given when the
// table and the signal match were registered.
struct BusService::Impl {
    Impl(BusPort& p, BusAddress a) : port(p), address(std::move(a)) {}
    ~Impl() {
        // Clears the port's callback first, so nothing writes to `wake` once it is closed; the
        // slots are released before the bus they belong to.
        port.watch({});
        if (slot != nullptr) ::sd_bus_slot_unref(slot);
        if (acquired != nullptr) ::sd_bus_slot_unref(acquired);
        if (bus != nullptr) ::sd_bus_flush_close_unref(bus);
        if (wake >= 0) ::close(wake);
        if (poller >= 0) ::close(poller);
    }

    BusPort& port;
    BusAddress address;
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    sd_bus_slot* acquired = nullptr; // NameAcquired of the bus daemon
    std::function<void(const std::string&)> say;
    // True once the name request returned a positive value or NameAcquired arrived for
    // address.name.
    bool ownsName = false;
    int wake = -1;   // eventfd: a property may have changed
    int poller = -1; // epoll over the bus and `wake`
    // Set when sd_bus_process fails; dispatch then does nothing more.
    bool lost = false;
    BusProperties told; // what the bus last heard

    static Impl& From(void* userdata) { return *static_cast<Impl*>(userdata); }

    // The process owning `name` (its owner's unique name asked for its pid), 0 unknown.
    std::uint32_t ownerPid(const std::string& name) {
        std::uint32_t pid = 0;
        const char* unique = nullptr;
        sd_bus_message* reply = nullptr;
        // Errors are not collected (null error pointers): any failed step leaves pid at 0.
        int r =
            ::sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetNameOwner", nullptr, &reply, "s", name.c_str());
        if (r >= 0) r = ::sd_bus_message_read(reply, "s", &unique);
        sd_bus_message* pidReply = nullptr;
        if (r >= 0)
            r = ::sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetConnectionUnixProcessID", nullptr, &pidReply,
                                     "s", unique);
        if (r >= 0 && ::sd_bus_message_read(pidReply, "u", &pid) < 0) pid = 0;
        ::sd_bus_message_unref(pidReply);
        ::sd_bus_message_unref(reply);
        return pid;
    }

    static int OnNameAcquired(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto& impl = From(userdata);
        const char* name = nullptr;
        // The daemon sends NameAcquired for each name this connection gains, so only address.name
        // counts, and only its first arrival is reported.
        if (::sd_bus_message_read(m, "s", &name) < 0 || impl.address.name != name || impl.ownsName) return 0;
        impl.ownsName = true;
        if (impl.say) impl.say("on the session bus as " + impl.address.name + " now");
        return 0;
    }

    // A call's outcome: the port's named error, or `reply` sent.
    static int Finish(sd_bus_message* call, const BusError& error, sd_bus_error* out) {
        // sd_bus_error_set fills `out` and returns a negative value, which makes sd-bus answer the
        // call with that named error; success sends an empty reply.
        if (error) return ::sd_bus_error_set(out, error.name.c_str(), error.message.c_str());
        return ::sd_bus_reply_method_return(call, "");
    }

    // Appends to `pairs`; any negative sd-bus result is returned at once and the array is left
    // unfinished.
    static int ReadPairs(sd_bus_message* m, SettingPairs& pairs) {
        int r = ::sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{ss}");
        if (r < 0) return r;
        const char* key = nullptr;
        const char* value = nullptr;
        while ((r = ::sd_bus_message_read(m, "{ss}", &key, &value)) > 0)
            pairs.emplace_back(key, value);
        if (r < 0) return r;
        return ::sd_bus_message_exit_container(m);
    }

    // ---- Methods

    static int GetSettings(sd_bus_message* m, void* userdata, sd_bus_error*) {
        sd_bus_message* reply = nullptr;
        // The reply is built by hand because its array has to be filled entry by entry; a negative
        // result returned from here makes sd-bus answer with an error instead.
        int r = ::sd_bus_message_new_method_return(m, &reply);
        if (r >= 0) r = ::sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{ss}");
        for (const auto& [key, value] : From(userdata).port.getSettings())
            if (r >= 0) r = ::sd_bus_message_append(reply, "{ss}", key.c_str(), value.c_str());
        if (r >= 0) r = ::sd_bus_message_close_container(reply);
        if (r >= 0) r = ::sd_bus_send(nullptr, reply, nullptr);
        ::sd_bus_message_unref(reply);
        return r;
    }
    static int SetSetting(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        const char* key = nullptr;
        const char* value = nullptr;
        if (const int r = ::sd_bus_message_read(m, "ss", &key, &value); r < 0) return r;
        // The one pair is wrapped in a SettingPairs, so SetSetting and SetSettings share one port
        // call.
        return Finish(m, From(userdata).port.setSettings({{key, value}}), error);
    }
    static int SetSettings(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        SettingPairs pairs;
        if (const int r = ReadPairs(m, pairs); r < 0) return r;
        return Finish(m, From(userdata).port.setSettings(pairs), error);
    }
    static int SelectProfile(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        std::int32_t profile = 0;
        if (const int r = ::sd_bus_message_read(m, "i", &profile); r < 0) return r;
        return Finish(m, From(userdata).port.selectProfile(profile), error);
    }
    static int Apply(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        return Finish(m, From(userdata).port.apply(), error);
    }
    static int PlayMacro(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        std::int32_t macro = 0;
        if (const int r = ::sd_bus_message_read(m, "i", &macro); r < 0) return r;
        return Finish(m, From(userdata).port.playMacro(macro), error);
    }
    static int ShowWindow(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        // The plain method passes an empty token to the port.
        return Finish(m, From(userdata).port.showWindow({}), error);
    }
    static int ShowWindowWithToken(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        const char* token = nullptr;
        if (const int r = ::sd_bus_message_read(m, "s", &token); r < 0) return r;
        return Finish(m, From(userdata).port.showWindow(token), error);
    }

    static int ListAppRules(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        BusAppRules rules;
        // The port's error is set before any reply is built, so a refused call sends no partial
        // answer.
        if (const BusError failed = From(userdata).port.listAppRules(rules))
            return ::sd_bus_error_set(error, failed.name.c_str(), failed.message.c_str());
        sd_bus_message* reply = nullptr;
        int r = ::sd_bus_message_new_method_return(m, &reply);
        // Written in the order BusClient::listAppRules reads it: the (app, profile) pairs, the
        // default profile, then the leftOut strings.
        if (r >= 0) r = ::sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "(si)");
        for (const auto& [app, profile] : rules.rules)
            if (r >= 0) r = ::sd_bus_message_append(reply, "(si)", app.c_str(), profile);
        if (r >= 0) r = ::sd_bus_message_close_container(reply);
        if (r >= 0) r = ::sd_bus_message_append(reply, "i", rules.defaultProfile);
        if (r >= 0) r = ::sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "s");
        for (const auto& line : rules.leftOut)
            if (r >= 0) r = ::sd_bus_message_append(reply, "s", line.c_str());
        if (r >= 0) r = ::sd_bus_message_close_container(reply);
        if (r >= 0) r = ::sd_bus_send(nullptr, reply, nullptr);
        ::sd_bus_message_unref(reply);
        return r;
    }
    static int SetAppRule(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        const char* app = nullptr;
        std::int32_t profile = 0;
        if (const int r = ::sd_bus_message_read(m, "si", &app, &profile); r < 0) return r;
        return Finish(m, From(userdata).port.setAppRule(app, profile), error);
    }
    static int RemoveAppRule(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        const char* app = nullptr;
        if (const int r = ::sd_bus_message_read(m, "s", &app); r < 0) return r;
        return Finish(m, From(userdata).port.removeAppRule(app), error);
    }
    static int SetProfileName(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        std::int32_t profile = 0;
        const char* name = nullptr;
        if (const int r = ::sd_bus_message_read(m, "is", &profile, &name); r < 0) return r;
        return Finish(m, From(userdata).port.setProfileName(profile, name), error);
    }
    static int Restore(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        const char* file = nullptr;
        if (const int r = ::sd_bus_message_read(m, "s", &file); r < 0) return r;
        return Finish(m, From(userdata).port.restore(file), error);
    }
    static int SetDefaultAppProfile(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        std::int32_t profile = 0;
        if (const int r = ::sd_bus_message_read(m, "i", &profile); r < 0) return r;
        return Finish(m, From(userdata).port.setDefaultAppProfile(profile), error);
    }

    // ---- Properties, read fresh from the port

    template <auto Field>
    static int Get(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                   sd_bus_error*) {
        // Field is a pointer to a BusProperties member; every property read takes a fresh snapshot
        // from the port, and the member's type picks the D-Bus type at compile time.
        const BusProperties p = From(userdata).port.properties();
        const auto& value = p.*Field;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>) {
            // The "b" type takes an int, so the bool is widened first.
            return ::sd_bus_message_append(reply, "b", static_cast<int>(value));
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            return ::sd_bus_message_append(reply, "i", value);
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            int r = ::sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "s");
            for (const auto& text : value)
                if (r >= 0) r = ::sd_bus_message_append(reply, "s", text.c_str());
            return r < 0 ? r : ::sd_bus_message_close_container(reply);
        } else {
            // The remaining members are sent as strings through c_str().
            return ::sd_bus_message_append(reply, "s", value.c_str());
        }
    }

    // Owner thread: PropertiesChanged for what differs from what the bus last heard.
    void tellChanges() {
        // Program and SettingsFile are not compared: the table marks them constant, so they are
        // never announced as changed.
        const BusProperties now = port.properties();
        std::vector<const char*> names;
        if (now.connected != told.connected) names.push_back("Connected");
        if (now.profile != told.profile) names.push_back("Profile");
        if (now.activeDpiStep != told.activeDpiStep) names.push_back("ActiveDpiStep");
        if (now.language != told.language) names.push_back("Language");
        if (now.devicePath != told.devicePath) names.push_back("DevicePath");
        if (now.threadPriority != told.threadPriority) names.push_back("ThreadPriority");
        if (now.profileNames != told.profileNames) names.push_back("ProfileNames");
        // The snapshot is updated before the signal goes out, so a change is announced once and
        // not again on the next pass.
        told = now;
        if (names.empty()) return;
        // sd_bus_emit_properties_changed_strv expects a null-terminated list of names; the
        // const_cast fits its char** parameter.
        names.push_back(nullptr);
        ::sd_bus_emit_properties_changed_strv(bus, address.path.c_str(), address.interface.c_str(),
                                              const_cast<char**>(names.data()));
    }
};

namespace {

using Impl = BusService::Impl;
// Properties with this flag are the ones tellChanges announces with PropertiesChanged.
constexpr auto kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// The interface: keep in step with packaging/dbus/io.github.tq580.tq580.Mouse1.xml.
const sd_bus_vtable kMouseVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("GetSettings", "", , "a{ss}", SD_BUS_PARAM(settings), Impl::GetSettings,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("SetSetting", "ss", SD_BUS_PARAM(key) SD_BUS_PARAM(value), "", ,
                             Impl::SetSetting, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("SetSettings", "a{ss}", SD_BUS_PARAM(settings), "", , Impl::SetSettings,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("SelectProfile", "i", SD_BUS_PARAM(profile), "", , Impl::SelectProfile,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Apply", "", "", Impl::Apply, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("PlayMacro", "i", SD_BUS_PARAM(macro), "", , Impl::PlayMacro,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ShowWindow", "", "", Impl::ShowWindow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("ShowWindowWithToken", "s", SD_BUS_PARAM(activationToken), "", ,
                             Impl::ShowWindowWithToken, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("ListAppRules", "", , "a(si)ias",
                             SD_BUS_PARAM(rules) SD_BUS_PARAM(defaultProfile) SD_BUS_PARAM(leftOut),
                             Impl::ListAppRules, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("SetAppRule", "si", SD_BUS_PARAM(app) SD_BUS_PARAM(profile), "", ,
                             Impl::SetAppRule, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("RemoveAppRule", "s", SD_BUS_PARAM(app), "", , Impl::RemoveAppRule,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("SetDefaultAppProfile", "i", SD_BUS_PARAM(profile), "", ,
                             Impl::SetDefaultAppProfile, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("SetProfileName", "is", SD_BUS_PARAM(profile) SD_BUS_PARAM(name), "", ,
                             Impl::SetProfileName, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("Restore", "s", SD_BUS_PARAM(file), "", , Impl::Restore,
                             SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Connected", "b", Impl::Get<&BusProperties::connected>, 0, kEmits),
    SD_BUS_PROPERTY("Profile", "i", Impl::Get<&BusProperties::profile>, 0, kEmits),
    SD_BUS_PROPERTY("ActiveDpiStep", "i", Impl::Get<&BusProperties::activeDpiStep>, 0, kEmits),
    SD_BUS_PROPERTY("Language", "s", Impl::Get<&BusProperties::language>, 0, kEmits),
    SD_BUS_PROPERTY("DevicePath", "s", Impl::Get<&BusProperties::devicePath>, 0, kEmits),
    SD_BUS_PROPERTY("Program", "s", Impl::Get<&BusProperties::program>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SettingsFile", "s", Impl::Get<&BusProperties::settingsFile>, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ThreadPriority", "s", Impl::Get<&BusProperties::threadPriority>, 0, kEmits),
    SD_BUS_PROPERTY("ProfileNames", "as", Impl::Get<&BusProperties::profileNames>, 0, kEmits),
    SD_BUS_VTABLE_END};

} // namespace

BusService::BusService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BusService::~BusService() = default;

std::unique_ptr<BusService> BusService::Start(BusPort& port, const BusAddress& address, std::string& error,
                                              std::function<void(const std::string&)> say) {
    auto impl = std::make_unique<Impl>(port, address);
    // Each failure writes "what: strerror text" into `error` and returns null; `impl` is then
    // destroyed, which closes whatever was opened so far.
    auto failed = [&error](std::string_view what, int r) {
        error = std::string(what) + ": " + std::strerror(-r);
        return nullptr;
    };
    int r = ::sd_bus_open_user(&impl->bus);
    if (r < 0) return failed("no session bus", r);
    // The table is served at the address's path and interface, with impl as the userdata each
    // handler receives.
    r = ::sd_bus_add_object_vtable(impl->bus, &impl->slot, address.path.c_str(), address.interface.c_str(),
                                   kMouseVtable, impl.get());
    if (r < 0) return failed("cannot serve the bus object", r);
    impl->say = std::move(say);
    // Before the request: the daemon's NameAcquired for a queued request may follow at once.
    r = ::sd_bus_match_signal(impl->bus, &impl->acquired, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameAcquired", &Impl::OnNameAcquired, impl.get());
    if (r < 0) return failed("cannot follow the bus name " + address.name, r);
    // With SD_BUS_NAME_QUEUE a taken name does not fail: a positive result means the name is owned
    // now, 0 that the request waits in the queue.
    r = ::sd_bus_request_name(impl->bus, address.name.c_str(), SD_BUS_NAME_QUEUE);
    if (r < 0) return failed("cannot ask for the bus name " + address.name, r);
    // 0: queued behind the present owner.
    impl->ownsName = r > 0;
    // Tells the user which process holds the name, using 0 when its pid cannot be found.
    if (!impl->ownsName && impl->say)
        impl->say(address.name + " on the session bus belongs to process " +
                  std::to_string(impl->ownerPid(address.name)) +
                  "; other programs reach this one on the bus only once that process lets the name go");

    // Non-blocking, so dispatch's read returns at once when nothing was written.
    impl->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl->poller = ::epoll_create1(EPOLL_CLOEXEC);
    if (impl->wake < 0 || impl->poller < 0) return failed("cannot wait for the bus", -errno);
    // Both the bus fd and the eventfd wake the same epoll; dispatch does not check which one fired
    // and handles both each time.
    for (const int fd : {::sd_bus_get_fd(impl->bus), impl->wake}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(impl->poller, EPOLL_CTL_ADD, fd, &event) < 0)
            return failed("cannot wait for the bus", -errno);
    }
    // The snapshot is taken before the watch is set, so the first tellChanges announces only real
    // changes.
    impl->told = port.properties();
    const int wake = impl->wake;
    // Each change adds 1 to the eventfd's counter; several changes before a dispatch collapse into
    // one wake-up.
    port.watch([wake] {
        const std::uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    });
    // The calls above may have read messages (NameAcquired) the bus's fd no
    // longer shows: the first dispatch takes them.
    const std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
    return std::unique_ptr<BusService>(new BusService(std::move(impl)));
}

bool BusService::ownsName() const {
    return impl_->ownsName;
}

// Returns the epoll descriptor, not the bus fd, so a single poll covers both bus traffic and
// property changes.
int BusService::fd() const {
    return impl_->poller;
}

void BusService::dispatch() {
    auto& impl = *impl_;
    std::uint64_t count = 0;
    (void)!::read(impl.wake, &count, sizeof count);
    while (!impl.lost) {
        // Positive while a message was handled, 0 when nothing is left, so the loop drains every
        // message the bus has queued.
        const int r = ::sd_bus_process(impl.bus, nullptr);
        if (r == 0) break;
        if (r < 0) {
            // The bus went away (its daemon ended): stop waiting on it.
            impl.lost = true;
            ::epoll_ctl(impl.poller, EPOLL_CTL_DEL, ::sd_bus_get_fd(impl.bus), nullptr);
        }
    }
    if (impl.lost) return;
    // Runs after the calls were handled, so changes they made are announced in the same pass; the
    // flush then writes queued replies and signals, since the epoll waits only for input and would
    // not wake for pending output.
    impl.tellChanges();
    ::sd_bus_flush(impl.bus);
}

} // namespace tq580::platform
