// The mouse inside the test virtual machine, through the kernel's uhid: a real
// hidraw node with the mouse's report descriptor. Commands come one per line on
// standard input; every report the program sends is appended to the log, one
// line each, in tq580-emu's hex form ("07 10 01 ..."), so the two logs compare
// byte for byte.
//
//   tq580-vmdev uhid LOG       create | create-boot | destroy | input HEX... | quit
//   tq580-vmdev hidg DEV LOG   logs what a USB HID gadget's device file gives:
//                              the last SET_REPORT, kept until read
//   tq580-vmdev descriptor     the descriptor's bytes (for a USB gadget)
//   tq580-vmdev boot-descriptor
#include "model/ids.h"
#include "model/report_descriptor.h"

#include <linux/uhid.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A boot mouse (3 buttons, X, Y), the first interface of some real mice.
constexpr std::array<std::uint8_t, 50> kBootMouseDescriptor = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15,
    0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01,
    0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0,
};

int logFd = -1;

// Builds the whole line first: the label, then each byte as a space and two upper-case hex digits,
// so label "feature" with bytes 0x07 and 0x10 gives "feature 07 10". The four-char buffer holds
// the space, the two digits and the terminator.
void Log(const char* what, std::span<const std::uint8_t> bytes) {
    std::string line = what;
    char hex[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        line += hex;
    }
    line += '\n';
    // One write per line: a reader never sees half of one.
    if (::write(logFd, line.data(), line.size()) < 0) std::perror("log");
}

// Succeeds only when the whole event went out in a single write. A short or failed write is
// reported on stderr and gives false.
bool Send(int fd, const uhid_event& event) {
    if (::write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) return true;
    std::perror("uhid write");
    return false;
}

// Each device gets its own /dev/uhid handle, and that handle is returned. When the create event
// cannot be sent, the handle is closed and -1 is returned.
int Create(std::span<const std::uint8_t> descriptor, const char* name) {
    const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror("/dev/uhid");
        return -1;
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    // snprintf cuts the name to the field's size and always ends it with a terminator. The phys
    // field gets "vm/" followed by the same name.
    std::snprintf(reinterpret_cast<char*>(event.u.create2.name), sizeof event.u.create2.name, "%s", name);
    std::snprintf(reinterpret_cast<char*>(event.u.create2.phys), sizeof event.u.create2.phys, "vm/%s", name);
    // The size field is the descriptor's byte count cast to 16 bits, and the memcpy below copies
    // that many bytes into rd_data.
    event.u.create2.rd_size = static_cast<std::uint16_t>(descriptor.size());
    event.u.create2.bus = BUS_USB;
    event.u.create2.vendor = tq580::kMouseVendorId;
    event.u.create2.product = tq580::kMouseProductId;
    std::memcpy(event.u.create2.rd_data, descriptor.data(), descriptor.size());
    if (!Send(fd, event)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One uhid handle and the label put before its log lines. An empty prefix marks the device that
// "input" commands go to.
struct Device {
    int fd;
    const char* prefix; // "" for the mouse, "boot " for the boot mouse
};

// Answers the kernel's requests on one device.
void Serve(const Device& device) {
    // Handles exactly one event per call, and is called only after poll found the handle readable.
    // A read of zero or an error returns without replying.
    const int fd = device.fd;
    const std::string prefix = device.prefix;
    uhid_event event{};
    if (::read(fd, &event, sizeof event) <= 0) return;
    switch (event.type) {
    // The reply carries the request's id and no error, so the kernel's pending request completes.
    case UHID_SET_REPORT: {
        const auto& r = event.u.set_report;
        Log((prefix + (r.rtype == UHID_FEATURE_REPORT ? "feature" : "set-other")).c_str(),
            std::span<const std::uint8_t>(r.data, std::min<std::size_t>(r.size, UHID_DATA_MAX)));
        uhid_event reply{};
        reply.type = UHID_SET_REPORT_REPLY;
        reply.u.set_report_reply.id = r.id;
        reply.u.set_report_reply.err = 0;
        Send(fd, reply);
        break;
    }
    case UHID_GET_REPORT: {
        uhid_event reply{};
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = event.u.get_report.id;
        // Failing the request with EIO means a kernel read of a report ends at once instead of
        // waiting.
        reply.u.get_report_reply.err = EIO; // the mouse answers no reads
        Send(fd, reply);
        break;
    }
    case UHID_OUTPUT:
        Log((prefix + "output").c_str(),
            std::span<const std::uint8_t>(event.u.output.data,
                                          std::min<std::size_t>(event.u.output.size, UHID_DATA_MAX)));
        break;
    // Every other event type is read and ignored.
    default:
        break;
    }
}

// stoul reads one hex number at a time, skipping leading whitespace, and `used` says how far it
// got. The loop stops at the first text it cannot parse, so "07 10 zz" gives {0x07, 0x10}. A value
// over FF keeps only its low byte.
std::vector<std::uint8_t> ParseHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t used = 0;
        try {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(pos), &used, 16)));
        } catch (...) {
            break;
        }
        pos += used;
    }
    return bytes;
}

int RunUhid(const char* logPath) {
    logFd = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) {
        std::perror(logPath);
        return 1;
    }
    std::vector<Device> devices;
    std::string pending;
    for (;;) {
        // The poll set is rebuilt on every pass. stdin is at index 0 and device k at index k+1,
        // which is why fds[i] pairs with devices[i - 1].
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (const Device& d : devices)
            fds.push_back({d.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            // An interrupted poll is retried; any other poll error ends the program with 1.
            if (errno == EINTR) continue;
            return 1;
        }
        // Devices are served before stdin is handled, because a "destroy" or "create" below
        // changes `devices` and would break the index pairing.
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN) Serve(devices[i - 1]);
        // POLLHUP also leads to the read, so a closed stdin reads 0 bytes and ends the program
        // with 0.
        if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) continue;
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) return 0;
        // `pending` keeps a partial line across reads; only lines ended by a newline are run.
        pending.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Each create adds one more device, so several mice, of either kind, can exist at
            // once.
            if (line == "create" || line == "create-boot") {
                const bool boot = line == "create-boot";
                const int fd = boot ? Create(kBootMouseDescriptor, "TQ580 boot mouse")
                                    : Create(tq580::kMouseReportDescriptor, "TQ580 vendor");
                if (fd >= 0) devices.push_back({fd, boot ? "boot " : ""});
            } else if (line == "destroy") {
                // Sends a destroy event to every device and closes each handle, whether or not the
                // send worked.
                for (const Device& d : devices) {
                    uhid_event event{};
                    event.type = UHID_DESTROY;
                    Send(d.fd, event);
                    ::close(d.fd);
                }
                devices.clear();
            } else if (line.rfind("input ", 0) == 0) {
                // Input goes to the first device with an empty prefix. With none, the line is
                // dropped and the next pending line is handled.
                const auto mouse = std::find_if(devices.begin(), devices.end(),
                                                [](const Device& d) { return *d.prefix == '\0'; });
                if (mouse == devices.end()) continue;
                const std::vector<std::uint8_t> report = ParseHex(line.substr(6));
                uhid_event event{};
                event.type = UHID_INPUT2;
                // A report longer than UHID_DATA_MAX is cut to that length.
                event.u.input2.size =
                    static_cast<std::uint16_t>(std::min<std::size_t>(report.size(), UHID_DATA_MAX));
                std::memcpy(event.u.input2.data, report.data(), event.u.input2.size);
                Send(mouse->fd, event);
            } else if (line == "quit") {
                return 0;
            } else if (!line.empty()) {
                std::fprintf(stderr, "tq580-vmdev: unknown command: %s\n", line.c_str());
            }
        }
    }
}

int RunGadgetReader(const char* device, const char* logPath) {
    logFd = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Both files are opened before either is checked, and perror names the log first when both
    // fail.
    const int fd = ::open(device, O_RDONLY | O_CLOEXEC);
    if (logFd < 0 || fd < 0) {
        std::perror(logFd < 0 ? logPath : device);
        return 1;
    }
    std::array<std::uint8_t, 64> report{};
    for (;;) {
        // Each read is expected to give one report of up to 64 bytes, and it is logged whole as a
        // "feature" line.
        const ssize_t n = ::read(fd, report.data(), report.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0; // the gadget went away
        Log("feature", std::span<const std::uint8_t>(report.data(), static_cast<std::size_t>(n)));
    }
}

int Write(std::span<const std::uint8_t> bytes) {
    // Gives 0 only when every byte reached stdout's buffer.
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A command runs only with its exact argument count. Anything else prints the usage and exits
    // with 2.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "uhid" && argc == 3) return RunUhid(argv[2]);
    if (command == "hidg" && argc == 4) return RunGadgetReader(argv[2], argv[3]);
    if (command == "descriptor" && argc == 2) return Write(tq580::kMouseReportDescriptor);
    if (command == "boot-descriptor" && argc == 2) return Write(kBootMouseDescriptor);
    std::fprintf(stderr, "usage: tq580-vmdev uhid LOG | hidg DEVICE LOG | descriptor | boot-descriptor\n");
    return 2;
}
