/*
 * Serves HidBus over Linux hidraw nodes. hidapi lists devices and opens them for writing, while
 * sysfs report descriptors split each node into collections. hidraw file descriptors serve reads,
 * and a libudev monitor thread reports nodes added and removed. Events from the monitor and from
 * read handles whose node hung up all pass through one shared EventHub, which filters them through
 * RemovalOnce and calls the current handler under its lock. The monitor starts with the first
 * non-empty handler and is stopped before hidapi is released.
 */
#include "platform/hid/hidraw_bus.h"

#include "device/report_descriptor.h"
#include "platform/file_io.h"
#include "platform/hid/hidraw_collections.h"
#include "platform/hid/hidraw_read_handle.h"

#include <hidapi.h>
#include <libudev.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace tq580::platform {

namespace {

// hidapi keeps process-wide state: initialise it while any bus exists.
std::mutex hidapiMutex;
// Number of live buses: hid_init runs on the first, hid_exit on the last, both under hidapiMutex.
int hidapiUsers = 0;

void AcquireHidapi() {
    std::lock_guard lock(hidapiMutex);
    if (hidapiUsers++ == 0) hid_init();
}

void ReleaseHidapi() {
    std::lock_guard lock(hidapiMutex);
    if (--hidapiUsers == 0) hid_exit();
}

// Nothing when the node has no sysfs descriptor path or the file cannot be read; otherwise
// whatever ParseReportDescriptor gives.
std::optional<ReportDescriptor> ReadNodeDescriptor(const std::string& path) {
    const std::string sysfs = ReportDescriptorSysfsPath(path);
    if (sysfs.empty()) return std::nullopt;
    const std::optional<std::string> bytes = ReadFile(sysfs);
    if (!bytes) return std::nullopt;
    return ParseReportDescriptor(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A collection opened for queries only: nothing can be sent or read.
class QueryHandle final : public HidHandle {
  public:
    bool sendFeatureReport(std::span<const std::uint8_t>) override { return false; }
    int readInputReport(std::span<std::uint8_t>) override { return -1; }
    void cancel() override {}
};

class WriteHandle final : public HidHandle {
  public:
    explicit WriteHandle(hid_device* device) : device_(device) {}
    ~WriteHandle() override { hid_close(device_); }

    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        // An empty report is refused before reaching hidapi, which reports failure with a negative
        // result.
        if (report.empty()) return false;
        return hid_send_feature_report(device_, report.data(), report.size()) >= 0;
    }
    // Opened for writing only: reading always fails.
    int readInputReport(std::span<std::uint8_t>) override { return -1; }
    void cancel() override {}

  private:
    hid_device* device_;
};

// The ids of the HID device above a hidraw node: HID_ID is "bus:vendor:product"
// in hex.
void ReadHidIds(udev_device* node, HidDeviceEvent& event) {
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(node, "hid", nullptr);
    const char* id = hid != nullptr ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
    unsigned bus = 0, vendor = 0, product = 0;
    // Example: "0003:00001234:00005678" gives vendor 0x1234 and product 0x5678; a missing or
    // malformed HID_ID leaves the ids as they were.
    if (id == nullptr || std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) != 3) return;
    event.vendorId = static_cast<std::uint16_t>(vendor);
    event.productId = static_cast<std::uint16_t>(product);
}

// Where events go: the handler, behind one lock so an emptied handler is never
// called afterwards (recursive, so a handler may replace itself). Shared with
// the read handles, which report a node that hung up, and may outlive the bus.
struct EventHub {
    std::recursive_mutex mutex;
    HidBus::EventHandler handler;
    RemovalOnce removals;

    void deliver(const HidDeviceEvent& event) {
        std::lock_guard lock(mutex);
        // Events that removals.pass refuses are dropped before the handler is seen.
        if (!removals.pass(event)) return;
        // A copy: the handler may replace itself while it runs.
        const HidBus::EventHandler current = handler;
        if (current) current(event);
    }
};

// libudev monitor of the hidraw subsystem on its own thread.
class Monitor {
  public:
    using Deliver = std::function<void(const HidDeviceEvent&)>;

    // Each failed step returns early without a thread, so such a monitor never delivers; the
    // destructor cleans up whatever was made.
    explicit Monitor(Deliver deliver) : deliver_(std::move(deliver)) {
        udev_ = udev_new();
        if (udev_ == nullptr) return;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_ == nullptr) return;
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0)
            return;
        // Written to by the destructor to wake the thread's poll.
        stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopFd_ < 0) return;
        thread_ = std::thread([this] { run(); });
    }

    ~Monitor() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            // Writing 1 makes the eventfd readable, so run() returns and the join ends.
            [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
            thread_.join();
        }
        CloseFd(stopFd_);
        if (monitor_ != nullptr) udev_monitor_unref(monitor_);
        if (udev_ != nullptr) udev_unref(udev_);
    }

    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

  private:
    void run() {
        const int monitorFd = udev_monitor_get_fd(monitor_);
        for (;;) {
            std::array<pollfd, 2> fds{{{monitorFd, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The stop request is checked first; an error or hang-up on the monitor without POLLIN
            // also ends the thread.
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) return;
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (device == nullptr) continue;
            const char* action = udev_device_get_action(device);
            const char* node = udev_device_get_devnode(device);
            const char* name = udev_device_get_sysname(device);
            HidDeviceEvent event;
            bool known = true;
            // Actions other than add and remove are received but never delivered.
            if (action != nullptr && std::string_view(action) == "add")
                event.kind = HidDeviceEvent::Kind::Arrival;
            else if (action != nullptr && std::string_view(action) == "remove")
                event.kind = HidDeviceEvent::Kind::Removal;
            else
                known = false;
            // The path is the device node, else "/dev/" plus the sysfs name.
            if (node != nullptr)
                event.path = node;
            else if (name != nullptr)
                event.path = std::string("/dev/") + name;
            if (event.kind == HidDeviceEvent::Kind::Arrival) ReadHidIds(device, event);
            // Everything needed was copied into the event before the device is released.
            udev_device_unref(device);
            if (known && !event.path.empty()) deliver_(event);
        }
    }

    Deliver deliver_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int stopFd_ = -1;
    std::thread thread_;
};

class HidrawBus final : public HidBus {
  public:
    HidrawBus() { AcquireHidapi(); }
    ~HidrawBus() override {
        // Joins the monitor thread before hidapi is released; the hub lives on for read handles
        // still holding it.
        monitor_.reset();
        ReleaseHidapi();
    }

    std::vector<HidCollectionInfo> enumerate() override {
        struct Node {
            std::uint16_t vendorId = 0;
            std::uint16_t productId = 0;
            std::uint16_t usagePage = 0;
            std::uint16_t usage = 0;
        };
        // Keyed by path in NodePathLess order; try_emplace keeps the first entry hid_enumerate
        // gives for a path, so each node appears once.
        std::map<std::string, Node, decltype(&NodePathLessString)> nodes(&NodePathLessString);
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* d = list; d != nullptr; d = d->next) {
            if (d->path == nullptr) continue;
            nodes.try_emplace(d->path, Node{d->vendor_id, d->product_id, d->usage_page, d->usage});
        }
        hid_free_enumeration(list);

        std::vector<HidCollectionInfo> collections;
        for (const auto& [path, node] : nodes) {
            if (const std::optional<ReportDescriptor> descriptor = ReadNodeDescriptor(path)) {
                auto parts = NodeCollections(path, node.vendorId, node.productId, *descriptor);
                collections.insert(collections.end(), std::make_move_iterator(parts.begin()),
                                   std::make_move_iterator(parts.end()));
            } else {
                // Without a readable descriptor, one collection carries hidapi's usage page and
                // usage, with both trailing fields zero.
                collections.push_back(
                    {path, node.vendorId, node.productId, node.usagePage, node.usage, 0, 0});
            }
        }
        return collections;
    }

    std::unique_ptr<HidHandle> open(const HidCollectionInfo& collection, HidAccess access) override {
        // A node without a sysfs descriptor path is refused for every kind of access.
        if (ReportDescriptorSysfsPath(collection.path).empty()) return nullptr;
        switch (access) {
        case HidAccess::Query:
            // A query handle only needs the node to exist.
            if (::access(collection.path.c_str(), F_OK) != 0) return nullptr;
            return std::make_unique<QueryHandle>();
        case HidAccess::Read: {
            const std::optional<ReportDescriptor> descriptor = ReadNodeDescriptor(collection.path);
            if (!descriptor) return nullptr;
            const int fd = ::open(collection.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return nullptr;
            // The weak pointer keeps a read handle from holding the hub alive; after it is gone, a
            // hang-up reports nothing.
            std::weak_ptr<EventHub> hub = hub_;
            return MakeNodeReadHandle(fd, InputFilterFor(*descriptor, collection.usagePage, collection.usage),
                                      [hub, path = collection.path] {
                                          if (const auto live = hub.lock())
                                              live->deliver({HidDeviceEvent::Kind::Removal, path});
                                      });
        }
        case HidAccess::Write: {
            hid_device* device = hid_open_path(collection.path.c_str());
            if (device == nullptr) return nullptr;
            return std::make_unique<WriteHandle>(device);
        }
        }
        return nullptr;
    }

    void setEventHandler(EventHandler handler) override {
        // Under the hub's lock, so deliver never sees a half-set handler; the recursive mutex lets
        // a handler call this from inside itself.
        std::lock_guard lock(hub_->mutex);
        hub_->handler = std::move(handler);
        // The monitor is made once, for the first non-empty handler; an empty handler later leaves
        // it running with nothing to call.
        if (hub_->handler && !monitor_)
            monitor_ = std::make_unique<Monitor>(
                [hub = hub_.get()](const HidDeviceEvent& event) { hub->deliver(event); });
    }

  private:
    // Adapts NodePathLess to the std::string comparator the node map needs.
    static bool NodePathLessString(const std::string& a, const std::string& b) { return NodePathLess(a, b); }

    std::shared_ptr<EventHub> hub_ = std::make_shared<EventHub>();
    std::unique_ptr<Monitor> monitor_;
};

} // namespace

std::unique_ptr<HidBus> MakeHidrawBus() {
    return std::make_unique<HidrawBus>();
}

} // namespace tq580::platform
