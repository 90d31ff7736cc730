/*
 * Implements BusFocusWatcher on sd-bus. connect() opens the user bus and subscribes to the shell
 * name's owner changes. It then serves the Activated method and asks the bus daemon for the name's
 * current owner. take() dispatches everything queued, which runs Activated and OwnerChanged.
 * read() calls take() and returns one queued FocusedApp per call. lost_ is set when processing
 * fails, or by default when the owner changes.
 */
#include "platform/focus/bus_focus_watcher.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>

namespace tq580::platform {
namespace {

constexpr const char* kCallbackPath = "/io/github/tq580/tq580/Focus";
constexpr const char* kCallbackInterface = "io.github.tq580.tq580.Focus1";
// A shell that does not answer must not hold the program's start or end.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

} // namespace

// Slots are released before the bus, and flushing sends queued replies before the connection
// closes.
BusFocusWatcher::~BusFocusWatcher() {
    ::sd_bus_slot_unref(object_);
    ::sd_bus_slot_unref(match_);
    if (bus_ != nullptr) ::sd_bus_flush_close_unref(bus_);
}

// sd-bus reports negative errno values; either sign maps to the same text, so -2 and 2 give the
// same message.
std::string BusFocusWatcher::Errno(int r) {
    return std::strerror(r < 0 ? -r : r);
}

std::string BusFocusWatcher::connect(bool ownerLater) {
    int r = ::sd_bus_open_user(&bus_);
    if (r < 0) return "no session bus: " + Errno(r);
    ::sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
    // The shell ending (or another taking its name) changes who may call:
    // watched before asking who holds the name, so no change is missed.
    const std::string match = std::string("type='signal',sender='org.freedesktop.DBus',"
                                          "member='NameOwnerChanged',arg0='") +
                              shell_ + "'";
    // r keeps the code of whichever call failed.
    if ((r = ::sd_bus_add_match(bus_, &match_, match.c_str(), OwnerChanged, this)) < 0 ||
        (r = ::sd_bus_add_object_vtable(bus_, &object_, kCallbackPath, kCallbackInterface, kVtable, this)) <
            0)
        return "cannot take " + label_ + "'s calls: " + Errno(r);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // When nobody holds the name, this call fails and owner_ stays "". The owner string lives in
    // the reply, so it is copied before the reply is released.
    r = ::sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetNameOwner", &error, &reply, "s", shell_);
    ::sd_bus_error_free(&error);
    const char* owner = nullptr;
    if (r >= 0 && ::sd_bus_message_read(reply, "s", &owner) >= 0) owner_ = owner;
    ::sd_bus_message_unref(reply);
    if (owner_.empty() && !ownerLater) return label_ + " is not on the session bus";
    return {};
}

int BusFocusWatcher::fd() const {
    return ::sd_bus_get_fd(bus_);
}

void BusFocusWatcher::take() {
    while (!lost_) {
        // A positive result means a message was handled and more may be queued; zero means the
        // queue is empty.
        const int r = ::sd_bus_process(bus_, nullptr);
        if (r == 0) break;
        if (r < 0) lost_ = true; // the bus itself went away
    }
}

std::optional<FocusedApp> BusFocusWatcher::read() {
    take();
    if (activated_.empty()) return std::nullopt;
    FocusedApp app = std::move(activated_.front());
    activated_.pop_front();
    return app;
}

int BusFocusWatcher::Activated(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<BusFocusWatcher*>(data);
    // Only the shell tells which window is in front.
    const char* sender = ::sd_bus_message_get_sender(m);
    // With owner_ still "", no caller matches, so every call is refused with an access-denied
    // error.
    if (sender == nullptr || self->owner_ != sender)
        return ::sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED,
                                  ("only " + self->label_ + " tells the window in front").c_str());
    const char* appId = nullptr;
    const char* program = nullptr;
    if (const int r = ::sd_bus_message_read(m, "ss", &appId, &program); r < 0) return r;
    // This runs once, after the arguments are read, even when both names are empty.
    if (!self->called_) {
        self->called_ = true;
        self->onFirstCall();
    }
    FocusedApp app;
    // Empty names are skipped, and the program name is dropped when SameAppName matches it to the
    // first name. For example, ("", "firefox") gives names {"firefox"}.
    for (const char* name : {appId, program})
        if (*name != '\0' && (app.names.empty() || !SameAppName(app.names.front(), name)))
            app.names.emplace_back(name);
    if (app.known()) self->activated_.push_back(std::move(app));
    // The empty reply lets the caller's call return instead of waiting for its timeout.
    return ::sd_bus_reply_method_return(m, "");
}

int BusFocusWatcher::OwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<BusFocusWatcher*>(data);
    const char* name = nullptr;
    const char* before = nullptr;
    const char* now = nullptr;
    // The match only passes signals for shell_. The third argument is the new owner, "" when the
    // name was released.
    if (::sd_bus_message_read(m, "sss", &name, &before, &now) >= 0) self->onOwnerChanged(now);
    return 0;
}

} // namespace tq580::platform
