/*
 * Runs the emulator's control commands. RunCtl checks the command and its arguments, connects to
 * the emulator's Unix socket, and sends one or two control frames through Request. Each frame
 * waits for a CtlReply whose first byte is a status and whose remaining bytes are text. Usage
 * errors return before any connection is made, a missing server gives the no-mouse status, and a
 * refusal or a dropped connection gives the failed status.
 */
#include "tools/emu/emu_ctl.h"

#include "common/exit_status.h"
#include "platform/emu/emu_protocol.h"
#include "platform/emu/emu_socket.h"

#include <charconv>
#include <chrono>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace tq580::emu {
namespace {

// Exit statuses, as tq580ctl's: no server is no mouse to talk to.
constexpr int kRefused = exit_status::kFailed;
constexpr int kUsage = exit_status::kUsage;
constexpr int kNoServer = exit_status::kNoMouse;
// The default hold between press and release for click, in milliseconds; the upper limit on an
// explicit hold comes right after it.
constexpr int kDefaultHoldMs = 100;
constexpr int kMaxHoldMs = 60000;

std::optional<int> ParseNumber(const std::string& text, int low, int high) {
    int value = 0;
    // from_chars reads an optional minus sign but no plus sign or spaces. The end check rejects
    // trailing text, so "5ms" fails and "-1" parses but then fails the range check.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Sends one control request; prints the reply text (to `out` on success).
int Request(int fd, FrameReader& reader, MessageType type, std::span<const std::uint8_t> payload,
            std::ostream& out, std::ostream& err) {
    const auto reply = Transact(fd, reader, type, payload, MessageType::CtlReply);
    // A reply with no bytes has no status byte to read, so it is treated the same as a closed
    // connection.
    if (!reply || reply->payload.empty()) {
        err << "tq580-emu ctl: the server closed the connection\n";
        return kRefused;
    }
    // The text is everything after the status byte and may be empty; in that case nothing is
    // printed on success.
    const std::string text(reply->payload.begin() + 1, reply->payload.end());
    if (reply->payload[0] != static_cast<std::uint8_t>(Status::Ok)) {
        err << "tq580-emu ctl: " << text << '\n';
        return kRefused;
    }
    if (!text.empty()) out << text << '\n';
    return 0;
}

} // namespace

int RunCtl(const std::string& socketPath, const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err) {
    if (args.empty()) {
        err << "tq580-emu ctl: missing command (press, release, click, unplug, plug, state, refuse)\n";
        return kUsage;
    }
    const std::string& command = args[0];
    const bool takesButton = command == "press" || command == "release" || command == "click";
    const bool plain = command == "unplug" || command == "plug" || command == "state";
    const bool refuse = command == "refuse";
    if (!takesButton && !plain && !refuse) {
        err << "tq580-emu ctl: unknown command " << command << '\n';
        return kUsage;
    }
    // click takes a button and an optional hold, press and release take a button, and the plain
    // commands take nothing; refuse alone needs exactly a count. So "click 3 250" passes, while
    // "press 3 250" has too many arguments.
    const std::size_t maxArgs = command == "click" ? 3 : takesButton ? 2 : 1;
    if ((takesButton && args.size() < 2) || (refuse && args.size() != 2) ||
        (!refuse && args.size() > maxArgs)) {
        err << "tq580-emu ctl: wrong number of arguments for " << command << '\n';
        return kUsage;
    }
    std::uint8_t button = 0;
    int holdMs = kDefaultHoldMs;
    if (takesButton) {
        // Buttons count 1-8 as the window's fields do; the wire carries 0-7.
        const auto b = ParseNumber(args[1], 1, 8);
        if (!b) {
            err << "tq580-emu ctl: button must be 1-8, not " << args[1] << '\n';
            return kUsage;
        }
        // For example, typed button 3 is sent on the wire as 2.
        button = static_cast<std::uint8_t>(*b - 1);
        if (args.size() == 3) {
            const auto hold = ParseNumber(args[2], 0, kMaxHoldMs);
            if (!hold) {
                err << "tq580-emu ctl: hold time must be 0-" << kMaxHoldMs << " ms, not " << args[2] << '\n';
                return kUsage;
            }
            holdMs = *hold;
        }
    }

    std::uint8_t count = 0;
    if (refuse) {
        const auto n = ParseNumber(args[1], 0, 255);
        if (!n) {
            err << "tq580-emu ctl: refuse takes a count 0-255, not " << args[1] << '\n';
            return kUsage;
        }
        count = static_cast<std::uint8_t>(*n);
    }

    std::string refusal;
    const int fd = ConnectUnixSocket(socketPath, &refusal);
    if (fd < 0) {
        if (refusal.empty()) refusal = "no tq580-emu answers on " + socketPath;
        err << "tq580-emu ctl: " << refusal << '\n';
        return kNoServer;
    }
    FrameReader reader(fd);
    // The button byte is built for every command but sent only by press, release and click; the
    // other commands send an empty payload.
    const std::uint8_t payload[1] = {button};
    int status;
    if (command == "press") {
        status = Request(fd, reader, MessageType::CtlPress, payload, out, err);
    } else if (command == "release") {
        status = Request(fd, reader, MessageType::CtlRelease, payload, out, err);
    } else if (command == "click") {
        // click is a press, a wait and a release on the same connection. The release is skipped
        // when the press is refused, and a hold of 0 releases at once.
        status = Request(fd, reader, MessageType::CtlPress, payload, out, err);
        if (status == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            status = Request(fd, reader, MessageType::CtlRelease, payload, out, err);
        }
    } else if (command == "unplug") {
        status = Request(fd, reader, MessageType::CtlUnplug, {}, out, err);
    } else if (command == "plug") {
        status = Request(fd, reader, MessageType::CtlPlug, {}, out, err);
    } else if (refuse) {
        const std::uint8_t countPayload[1] = {count};
        status = Request(fd, reader, MessageType::CtlRefuse, countPayload, out, err);
    } else {
        status = Request(fd, reader, MessageType::CtlState, {}, out, err);
    }
    ::close(fd);
    // For click, this is the status of the release when the press succeeded, otherwise the status
    // of the press.
    return status;
}

} // namespace tq580::emu
