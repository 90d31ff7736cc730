/*
 * Presents an emulator server on a Unix socket as a HidBus. Each enumerate, each open and each
 * handle's traffic uses its own connection, carrying framed messages through emu::Transact and
 * FrameReader. A long-lived subscription connection feeds arrival and removal notifications to the
 * bus's event thread. That thread keeps the plugged state, turns each change into two events, and
 * resubscribes when the server goes away. Handles and the bus each own an eventfd that wakes a
 * blocked read for cancellation or shutdown.
 */
#include "platform/emu/emu_bus.h"

#include "platform/emu/emu_protocol.h"
#include "platform/emu/emu_socket.h"
#include "platform/instance_lock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace tq580 {
namespace {

using emu::Collection;
using emu::Frame;
using emu::FrameReader;
using emu::MessageType;

// How often a bus whose server died looks for a new one.
constexpr int kReconnectIntervalMs = 200;

// Adds one to the eventfd's counter, which makes it readable and wakes any poll on it; the write
// is retried only when a signal interrupts it.
void SignalFd(int fd) {
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

// One open of a collection over its own connection. ioMutex_ serialises use of the socket and the
// reader, and dead_ stays set once the mouse or the server is gone, so later calls fail without
// touching the socket.
class EmuHandle final : public HidHandle {
  public:
    // `reader` carries what the connection received after its OpenReply.
    EmuHandle(int fd, FrameReader reader, Collection collection, HidAccess access)
        : fd_(fd), reader_(std::move(reader)), collection_(collection), access_(access),
          cancelFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~EmuHandle() override {
        ::close(fd_);
        if (cancelFd_ >= 0) ::close(cancelFd_);
    }

    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        if (access_ != HidAccess::Write || report.empty() || report.size() > emu::kMaxReportSize)
            return false;
        std::lock_guard guard(ioMutex_);
        if (dead_) return false;
        // Frames other than the reply that arrive meanwhile go to the callback, where a Removal
        // marks the handle dead even if the reply still comes.
        auto reply = emu::Transact(fd_, reader_, MessageType::Feature, report, MessageType::FeatureReply,
                                   [this](const Frame& other) {
                                       if (other.type == MessageType::Removal) dead_ = true;
                                   });
        if (!reply) {
            dead_ = true;
            return false;
        }
        // The reply is one status byte; Gone kills the handle for later calls, and any byte other
        // than Ok, or a longer payload, returns false.
        if (reply->payload.size() == 1 && reply->payload[0] == static_cast<std::uint8_t>(emu::Status::Gone))
            dead_ = true;
        return reply->payload.size() == 1 && reply->payload[0] == static_cast<std::uint8_t>(emu::Status::Ok);
    }

    int readInputReport(std::span<std::uint8_t> buffer) override {
        // This is checked before taking the lock, so a cancelled handle returns 0 without waiting
        // on a reader that holds it.
        if (cancelled_) return 0;
        // Only Read opens that have a working eventfd may read; without the eventfd, cancel could
        // not wake a blocked read.
        if (access_ != HidAccess::Read || cancelFd_ < 0) return -1;
        std::lock_guard guard(ioMutex_);
        Frame frame;
        for (;;) {
            if (cancelled_) return 0;
            if (dead_) return -1;
            // cancel() signals cancelFd_, so a read blocked here with the lock held returns Woken.
            switch (reader_.read(frame, cancelFd_)) {
            case FrameReader::Result::Woken:
                return 0;
            case FrameReader::Result::Closed:
            case FrameReader::Result::TimedOut:
                dead_ = true;
                return -1;
            case FrameReader::Result::Frame:
                break;
            }
            if (frame.type == MessageType::Removal) {
                dead_ = true;
                return -1;
            }
            // Feature replies, and any frame on a Feature open, are skipped and reading goes on.
            if (frame.type != MessageType::Input || collection_ != Collection::Input) continue;
            // A report longer than the buffer is cut: a 64-byte frame read into a 16-byte buffer
            // returns 16.
            const std::size_t n = std::min(buffer.size(), frame.payload.size());
            std::copy_n(frame.payload.begin(), n, buffer.begin());
            return static_cast<int>(n);
        }
    }

    void cancel() override {
        cancelled_ = true;
        if (cancelFd_ >= 0) SignalFd(cancelFd_);
    }

  private:
    int fd_;
    FrameReader reader_;
    Collection collection_;
    HidAccess access_;
    int cancelFd_;
    std::mutex ioMutex_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> dead_{false};
};

// A connection on which Subscribe was answered.
struct Subscription {
    int fd = -1;
    FrameReader reader{-1}; // holds what arrived after the SubscribeReply
    bool plugged = false;
};

// Connects and subscribes; the reply must be exactly one byte. The connection is closed on any
// failure, and `refusal` is filled by the connect step.
std::optional<Subscription> Subscribe(const std::string& socketPath, std::string* refusal = nullptr) {
    const int fd = emu::ConnectUnixSocket(socketPath, refusal);
    if (fd < 0) return std::nullopt;
    FrameReader reader(fd);
    const auto reply = emu::Transact(fd, reader, MessageType::Subscribe, {}, MessageType::SubscribeReply);
    if (!reply || reply->payload.size() != 1) {
        ::close(fd);
        return std::nullopt;
    }
    // A non-zero reply byte means the mouse was plugged when the subscription was made.
    return Subscription{fd, std::move(reader), reply->payload[0] != 0};
}

class EmuBus final : public HidBus {
  public:
    // `stopFd` is an eventfd that the bus owns from now on.
    EmuBus(std::string socketPath, Subscription subscription, int stopFd)
        : socketPath_(std::move(socketPath)), inputPath_("emu:" + socketPath_ + "/input"),
          featurePath_("emu:" + socketPath_ + "/feature"), stopFd_(stopFd), plugged_(subscription.plugged) {
        // The thread starts in the body, after every member is initialised, because eventLoop
        // reads those members at once.
        thread_ = std::thread([this, s = std::move(subscription)]() mutable { eventLoop(std::move(s)); });
    }

    // Stop is signalled before the join so that the thread's blocked read or reconnect poll
    // returns; the eventfd is closed only after the thread has ended.
    ~EmuBus() override {
        SignalFd(stopFd_);
        thread_.join();
        ::close(stopFd_);
    }

    std::vector<HidCollectionInfo> enumerate() override {
        std::vector<HidCollectionInfo> out;
        // A fresh connection per call, closed after the reply; any failure yields an empty list
        // rather than an error.
        const int fd = emu::ConnectUnixSocket(socketPath_);
        if (fd < 0) return out;
        FrameReader reader(fd);
        const auto reply = emu::Transact(fd, reader, MessageType::Enumerate, {}, MessageType::EnumerateReply);
        ::close(fd);
        if (!reply) return out;
        const auto records = emu::DecodeEnumerateReply(reply->payload);
        if (!records) return out;
        for (const auto& r : *records) {
            HidCollectionInfo info;
            info.path = pathOf(r.collection);
            info.vendorId = r.vendorId;
            info.productId = r.productId;
            info.usagePage = r.usagePage;
            info.usage = r.usage;
            info.inputReportLength = r.inputReportLength;
            info.featureReportLength = r.featureReportLength;
            out.push_back(std::move(info));
        }
        return out;
    }

    std::unique_ptr<HidHandle> open(const HidCollectionInfo& collection, HidAccess access) override {
        Collection which;
        if (collection.path == inputPath_) {
            which = Collection::Input;
        } else if (collection.path == featurePath_) {
            which = Collection::Feature;
        } else {
            return nullptr;
        }
        const int fd = emu::ConnectUnixSocket(socketPath_);
        if (fd < 0) return nullptr;
        FrameReader reader(fd);
        // The Open request is two bytes, collection then access; the reply must be the single byte
        // Ok.
        const std::uint8_t request[2] = {static_cast<std::uint8_t>(which), AccessByte(access)};
        const auto reply = emu::Transact(fd, reader, MessageType::Open, request, MessageType::OpenReply);
        if (!reply || reply->payload.size() != 1 ||
            reply->payload[0] != static_cast<std::uint8_t>(emu::Status::Ok)) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<EmuHandle>(fd, std::move(reader), which, access);
    }

    void setEventHandler(EventHandler handler) override {
        std::lock_guard guard(handlerMutex_);
        handler_ = std::move(handler);
    }

  private:
    static std::uint8_t AccessByte(HidAccess access) {
        switch (access) {
        case HidAccess::Read:
            return static_cast<std::uint8_t>(emu::Access::Read);
        case HidAccess::Write:
            return static_cast<std::uint8_t>(emu::Access::Write);
        case HidAccess::Query:
            break;
        }
        return static_cast<std::uint8_t>(emu::Access::Query);
    }

    const std::string& pathOf(Collection c) const {
        return c == Collection::Input ? inputPath_ : featurePath_;
    }

    // Calls the handler with the lock held, so that once setEventHandler has
    // returned on another thread the old handler is neither running nor
    // called again. The lock is recursive and the handler runs from a copy,
    // so it may replace itself.
    void deliver(HidDeviceEvent::Kind kind) {
        // The lock is taken anew for each path, so a handler set between the two calls receives
        // the feature event; input is always sent first.
        for (const std::string* path : {&inputPath_, &featurePath_}) {
            std::lock_guard guard(handlerMutex_);
            const EventHandler handler = handler_;
            if (handler) handler(HidDeviceEvent{kind, *path});
        }
    }

    void setPlugged(bool plugged) {
        // Only changes are reported: a repeated Arrival, or a resubscription that finds the same
        // state, delivers nothing.
        if (plugged == plugged_) return;
        plugged_ = plugged;
        deliver(plugged ? HidDeviceEvent::Kind::Arrival : HidDeviceEvent::Kind::Removal);
    }

    // Reads notifications until stopped; outlives the server it started with.
    void eventLoop(Subscription current) {
        std::optional<Subscription> live(std::move(current));
        for (;;) {
            if (live) {
                Frame frame;
                FrameReader::Result result;
                // Reads until the connection ends or the stop eventfd wakes it; each Arrival or
                // Removal frame updates the plugged state.
                while ((result = live->reader.read(frame, stopFd_)) == FrameReader::Result::Frame) {
                    if (frame.type == MessageType::Arrival) setPlugged(true);
                    if (frame.type == MessageType::Removal) setPlugged(false);
                }
                ::close(live->fd);
                live.reset();
                // Woken means the destructor asked to stop; any other end means the server
                // connection is gone.
                if (result == FrameReader::Result::Woken) return;
                setPlugged(false); // the server died: the mouse went with it
            }
            pollfd stop{stopFd_, POLLIN, 0};
            // Waiting on stopFd_ rather than sleeping lets destruction interrupt the 200 ms pause
            // between reconnect attempts.
            if (::poll(&stop, 1, kReconnectIntervalMs) > 0) return;
            live = Subscribe(socketPath_);
            if (live) setPlugged(live->plugged);
        }
    }

    const std::string socketPath_;
    const std::string inputPath_;
    const std::string featurePath_;
    const int stopFd_;
    bool plugged_; // event thread only, after construction
    std::recursive_mutex handlerMutex_;
    EventHandler handler_;
    std::thread thread_;
};

} // namespace

std::unique_ptr<HidBus> ConnectEmulatorBus(const std::string& socketPath, std::string* refusal) {
    // Subscribing first means that no server, or a refused one, returns nullptr before any eventfd
    // or thread exists.
    auto subscription = Subscribe(socketPath, refusal);
    if (!subscription) return nullptr;
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        ::close(subscription->fd);
        return nullptr;
    }
    return std::make_unique<EmuBus>(socketPath, std::move(*subscription), stopFd);
}

std::string DefaultEmulatorSocket() {
    const auto folder = platform::SessionFolder();
    return folder.empty() ? std::string() : folder + "/tq580-emu.sock";
}

} // namespace tq580
