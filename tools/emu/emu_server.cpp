/*
 * Runs the emulated mouse's socket server. A Server owns the listening UNIX socket, the optional
 * event log and a list of Client connections, and run() polls them all until the stop pipe becomes
 * readable. Each client's bytes pass through its FrameDecoder into handle(), where the first
 * accepted request fixes the connection's role (query, events, handle or control); later frames
 * outside that role close it. Requests change the one shared EmuDeviceState, and the effects fan
 * out: input reports go to read handles, arrivals and removals go to subscribers and open handles,
 * and each event gets one log line. RunServer wires SIGINT and SIGTERM to the stop pipe around
 * start() and run().
 */
#include "tools/emu/emu_server.h"

#include "platform/emu/emu_protocol.h"
#include "platform/emu/emu_socket.h"
#include "platform/unix_peer.h"
#include "tools/emu/emu_device.h"
#include "tools/emu/emu_log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <list>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq580::emu {
namespace {

// A client that lets this much output pile up stops getting input reports
// until it reads again, as a full hidraw queue drops reports.
constexpr std::size_t kMaxQueuedInputBytes = 256 * 1024;
// A client that does not even read its replies is dropped past this.
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// Bytes taken from one client per readable poll event. A bigger burst stays in the socket, poll
// reports it readable again, and it is read on the next pass.
constexpr std::size_t kReadChunk = 4096;

// Self-pipe: the handler writes one byte here and run() polls the read end, so a signal ends the
// loop even while poll() is waiting.
int g_signalPipe = -1; // write end, for the signal handler only

// Does only one write() to the pipe, which is async-signal-safe. errno is saved and restored so
// the interrupted code still sees its own error. The pipe is non-blocking, so if it is ever full
// the byte is dropped rather than stalling the handler.
extern "C" void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe, &byte, 1);
    errno = saved;
}

// Log timestamps in microseconds on CLOCK_MONOTONIC. Example: 12 s and 345678912 ns give 12000000
// + 345678 = 12345678.
std::int64_t MonotonicMicros() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Opens the event log for appending. The final name must not be a symbolic
// link (O_NOFOLLOW), and what is opened must be a regular file of this user:
// a name planted in a shared folder never leads the log into someone else's
// file. O_NONBLOCK keeps a planted FIFO from stalling the open. -1 with
// `problem` set when refused.
int OpenLog(const std::string& path, std::string& problem) {
    // The 0600 mode applies only when the file is created; an existing file keeps its mode, and
    // the owner check below decides whether it is kept.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        // ENXIO: a FIFO without a reader, or a socket file.
        problem = errno == ELOOP   ? "it is a symbolic link"
                  : errno == ENXIO ? "not a regular file"
                                   : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // fstat checks the descriptor actually opened, not whatever the name points to by now. Only a
    // regular file of the effective user is kept. On success, F_SETFL resets the flags to O_APPEND
    // alone, clearing the O_NONBLOCK used for the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        problem = "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    } else {
        ::fcntl(fd, F_SETFL, O_APPEND);
        return fd;
    }
    ::close(fd);
    return -1;
}

// Maps a device outcome onto the status byte of a FeatureReply. Refused, and any value outside the
// three cases, gives Status::Refused.
std::uint8_t StatusByte(Outcome outcome) {
    switch (outcome) {
    case Outcome::Accepted:
        return static_cast<std::uint8_t>(Status::Ok);
    case Outcome::Gone:
        return static_cast<std::uint8_t>(Status::Gone);
    case Outcome::Refused:
        break;
    }
    return static_cast<std::uint8_t>(Status::Refused);
}

// Control reply layout: one status byte followed by the text, with no terminator. An empty text
// gives a one-byte payload; a two-character text gives three bytes.
std::vector<std::uint8_t> CtlReplyPayload(Status status, const std::string& text) {
    std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(status)};
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

// Per-connection state. `out` holds encoded frames not yet sent, and its first outSent bytes are
// already written. It is cleared only once fully sent, so appended frames keep their order. role
// starts as None and is set by the first accepted request.
struct Client {
    enum class Role { None, Query, Events, Handle, Control };

    int fd = -1;
    FrameDecoder decoder;
    std::vector<std::uint8_t> out;
    std::size_t outSent = 0;
    Role role = Role::None;
    Collection collection = Collection::Input;
    Access access = Access::Query;
    bool dead = false;    // a handle whose device was unplugged
    bool closing = false; // drop once the pass is over

    // Bytes still waiting to be sent; run() asks poll for POLLOUT only while this is above zero.
    std::size_t queued() const { return out.size() - outSent; }
};

// Owns every descriptor it opens (listener, log, client sockets) and closes them in its
// destructor. The single device state is shared by all clients, so a control client's press
// reaches every open input handle.
class Server {
  public:
    // options_ is kept by reference, so the options must outlive the server. A server started
    // unplugged calls Unplug directly, not setPlugged: no log line is written (the log is not open
    // yet) and no removal is sent.
    Server(const ServerOptions& options, std::ostream& err) : options_(options), err_(err) {
        state_ = FactoryDeviceState();
        if (options.startUnplugged) Unplug(state_);
    }

    // Client sockets and the listener close before the socket file goes; removeSocket unlinks only
    // the file this server bound.
    ~Server() {
        for (auto& c : clients_)
            ::close(c.fd);
        if (listenFd_ >= 0) ::close(listenFd_);
        removeSocket();
        if (logFd_ >= 0) ::close(logFd_);
    }

    // The order matters. The log opens first, so a bad log path fails before the socket path is
    // touched. A probe connect then tells a live server (refuse to start) from a stale file
    // (unlink and rebind). A probe that fails and fills `refusal` also stops the start; one that
    // fails with it empty counts as nobody listening.
    bool start() {
        const auto address = platform::UnixAddress(options_.socketPath);
        if (!address) {
            err_ << "tq580-emu: socket path too long or empty: " << options_.socketPath << '\n';
            return false;
        }
        if (!options_.logPath.empty()) {
            std::string problem;
            logFd_ = OpenLog(options_.logPath, problem);
            if (logFd_ < 0) {
                err_ << "tq580-emu: cannot open log " << options_.logPath << ": " << problem << '\n';
                return false;
            }
        }
        std::string refusal;
        const int probe = ConnectUnixSocket(options_.socketPath, &refusal);
        if (probe >= 0) {
            ::close(probe);
            err_ << "tq580-emu: another server answers on " << options_.socketPath << '\n';
            return false;
        }
        if (!refusal.empty()) {
            err_ << "tq580-emu: " << refusal << '\n';
            return false;
        }
        struct stat st {};
        // lstat, not stat: a symbolic link at the path counts as not a socket and is neither
        // followed nor removed.
        if (::lstat(options_.socketPath.c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode)) {
                err_ << "tq580-emu: " << options_.socketPath << " exists and is not a socket\n";
                return false;
            }
            ::unlink(options_.socketPath.c_str()); // stale: nobody answered on it
        }
        // Non-blocking, so acceptClients can loop until accept4 fails with nothing pending.
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listenFd_ < 0) return fail("socket");
        if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) < 0)
            return fail("bind");
        ::chmod(options_.socketPath.c_str(), 0600); // the mouse is the user's own
        // Records the device and inode of the file just bound, so that removeSocket deletes this
        // file and not one that replaced it. If lstat fails, ownsSocket_ stays false and the file
        // is left in place.
        if (::lstat(options_.socketPath.c_str(), &st) == 0) {
            socketDev_ = st.st_dev;
            socketIno_ = st.st_ino;
            ownsSocket_ = true;
        }
        if (::listen(listenFd_, 16) < 0) return fail("listen");
        return true;
    }

    // Serves until `stopFd` becomes readable.
    void run(int stopFd) {
        std::vector<pollfd> fds;
        for (;;) {
            // The poll set is rebuilt on every pass. Entry 0 is the stop pipe, entry 1 the
            // listener, then one entry per client in list order, so clients closed or accepted
            // last pass are reflected.
            fds.clear();
            fds.push_back({stopFd, POLLIN, 0});
            fds.push_back({listenFd_, POLLIN, 0});
            for (const auto& c : clients_)
                fds.push_back({c.fd, static_cast<short>(POLLIN | (c.queued() > 0 ? POLLOUT : 0)), 0});
            // A timeout of -1 sleeps until something is ready. EINTR from the stop signal itself
            // just repeats the poll, which then sees the byte in the pipe.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                err_ << "tq580-emu: poll: " << std::strerror(errno) << '\n';
                return;
            }
            // Stop comes first: the pass is left before any client is served. The byte is never
            // read, since the loop ends here.
            if (fds[0].revents != 0) return;
            if (fds[1].revents & POLLIN) acceptClients();
            // Clients accepted just now have no entry in `fds`: the first
            // clients_ entries line up with fds[2...].
            std::size_t i = 2;
            for (auto& c : clients_) {
                if (i >= fds.size()) break;
                const short revents = fds[i++].revents;
                // POLLHUP and POLLERR also go through readFrom, where recv returning 0 or failing
                // marks the client closing.
                if (revents & (POLLIN | POLLHUP | POLLERR)) readFrom(c);
                // Replies that queue()'s own flush could not send wait for POLLOUT. It is only
                // requested for clients that already had bytes queued when poll was set up.
                if (!c.closing && (revents & POLLOUT)) flush(c);
            }
            // Closing clients are removed only here, after the pass. Handlers that walk clients_
            // (sendInput, setPlugged) therefore never see the list change under them.
            clients_.remove_if([](const Client& c) {
                if (c.closing) ::close(c.fd);
                return c.closing;
            });
        }
    }

  private:
    // Reports the errno of the call that just failed, with the socket path. Call it right after
    // that call, before anything else can change errno.
    bool fail(const char* what) {
        err_ << "tq580-emu: " << what << ' ' << options_.socketPath << ": " << std::strerror(errno) << '\n';
        return false;
    }

    // Runs at most once: ownsSocket_ is cleared, so a second call does nothing.
    void removeSocket() {
        if (!ownsSocket_) return;
        struct stat st {};
        // Only our own socket file: a later server may have replaced it.
        if (::lstat(options_.socketPath.c_str(), &st) == 0 && st.st_dev == socketDev_ &&
            st.st_ino == socketIno_)
            ::unlink(options_.socketPath.c_str());
        ownsSocket_ = false;
    }

    // Appends one line, retrying EINTR and partial writes. Any other failure, or a zero-byte
    // write, drops the rest of the line and the server keeps serving.
    void log(const std::string& line) {
        if (logFd_ < 0) return;
        const std::string text = line + '\n';
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(logFd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // One line per host event, each with its own timestamp taken as it is written.
    void logHost(const std::vector<HostEvent>& events) {
        for (const auto& e : events)
            log(HostLogLine(MonotonicMicros(), e));
    }

    // Drains every pending connection in one call. The listener is non-blocking, so the loop ends
    // as soon as accept4 fails.
    void acceptClients() {
        for (;;) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            // Only the user's own programs may drive the mouse or read what
            // it types, whatever the socket file's mode.
            if (const auto peer = platform::PeerUid(fd); !peer || *peer != ::geteuid()) {
                err_ << "tq580-emu: refused a connection from another user (uid "
                     << (peer ? std::to_string(*peer) : std::string("unknown")) << ")\n";
                ::close(fd);
                continue;
            }
            // A new client starts with role None and joins the poll set on the next pass.
            clients_.emplace_back();
            clients_.back().fd = fd;
        }
    }

    // One recv per call. EINTR and EAGAIN leave the client as it is; end of stream or any other
    // error marks it closing. Frames are handled in order, and a decoder that reports broken()
    // closes the client after the complete frames before that point have been handled.
    void readFrom(Client& c) {
        std::uint8_t chunk[kReadChunk];
        const ssize_t n = ::recv(c.fd, chunk, sizeof(chunk), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            c.closing = true;
            return;
        }
        c.decoder.feed(std::span(chunk, static_cast<std::size_t>(n)));
        while (auto frame = c.decoder.next()) {
            handle(c, *frame);
            // Stops at the first frame that closes the connection; later frames from the same
            // chunk are dropped.
            if (c.closing) return;
        }
        if (c.decoder.broken()) c.closing = true;
    }

    // Appends one encoded frame and tries to send at once. A closing client gets nothing. A client
    // already holding more than kMaxQueuedBytes unsent is marked closing instead of growing. The
    // limit is checked before this frame is added, so the buffer can pass it by one frame.
    void queue(Client& c, MessageType type, std::span<const std::uint8_t> payload = {}) {
        if (c.closing) return;
        if (c.queued() > kMaxQueuedBytes) {
            c.closing = true;
            return;
        }
        const auto bytes = EncodeFrame(type, payload);
        c.out.insert(c.out.end(), bytes.begin(), bytes.end());
        flush(c);
    }

    // Sends as much as the socket takes. MSG_NOSIGNAL stops a vanished peer from raising SIGPIPE.
    // EAGAIN leaves the rest for POLLOUT, and any other error closes the client. The buffer is
    // reset only once empty, so outSent always indexes data still owed.
    void flush(Client& c) {
        while (c.queued() > 0) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.queued(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN) c.closing = true;
                break;
            }
            c.outSent += static_cast<std::size_t>(n);
        }
        if (c.queued() == 0) {
            c.out.clear();
            c.outSent = 0;
        }
    }

    // For replies whose whole payload is one status byte.
    void reply(Client& c, MessageType type, Status status) {
        const std::uint8_t byte = static_cast<std::uint8_t>(status);
        queue(c, type, std::span(&byte, 1));
    }

    // The first request fixes the role. Enumerate and control messages may repeat on their own
    // connection. Subscribe and Open are accepted only as the first request, and Feature needs an
    // open handle. Example: Enumerate after a successful Open closes the connection, because the
    // role is already Handle.
    void handle(Client& c, const Frame& f) {
        const bool fresh = c.role == Client::Role::None;
        switch (f.type) {
        case MessageType::Enumerate:
            if (!fresh && c.role != Client::Role::Query) break;
            c.role = Client::Role::Query;
            onEnumerate(c);
            return;
        case MessageType::Subscribe: {
            if (!fresh) break;
            c.role = Client::Role::Events;
            // The reply carries the current plug state as 1 or 0, so the subscriber knows where
            // things stand before any Arrival or Removal arrives.
            const std::uint8_t plugged = state_.plugged ? 1 : 0;
            queue(c, MessageType::SubscribeReply, std::span(&plugged, 1));
            return;
        }
        case MessageType::Open:
            if (!fresh) break;
            onOpen(c, f.payload);
            return;
        case MessageType::Feature:
            if (c.role != Client::Role::Handle) break;
            onFeature(c, f.payload);
            return;
        case MessageType::CtlPress:
        case MessageType::CtlRelease:
        case MessageType::CtlPlug:
        case MessageType::CtlUnplug:
        case MessageType::CtlState:
        case MessageType::CtlRefuse:
            if (!fresh && c.role != Client::Role::Control) break;
            c.role = Client::Role::Control;
            onControl(c, f);
            return;
        default:
            break;
        }
        c.closing = true; // not this protocol, or a request out of the connection's role
    }

    // Unplugged, the reply lists no collection. Plugged, it lists the input collection
    // (kInputReportLength, feature length 0) and the feature collection (input length 0,
    // kFeatureReportLength), both with the same vendor and product ids.
    void onEnumerate(Client& c) {
        std::vector<CollectionRecord> records;
        if (state_.plugged) {
            const auto vid = wire::kVendorId;
            const auto pid = wire::kProductId;
            records.push_back(
                {Collection::Input, vid, pid, kInputUsagePage, kVendorUsage, kInputReportLength, 0});
            records.push_back(
                {Collection::Feature, vid, pid, kFeatureUsagePage, kVendorUsage, 0, kFeatureReportLength});
        }
        queue(c, MessageType::EnumerateReply, EncodeEnumerateReply(records));
    }

    // The payload must be exactly two bytes: collection then access, neither above its enum's last
    // value. A bad or unplugged Open leaves the role None, so the same connection may still send
    // another first request.
    void onOpen(Client& c, std::span<const std::uint8_t> p) {
        if (p.size() != 2 || p[0] > static_cast<std::uint8_t>(Collection::Feature) ||
            p[1] > static_cast<std::uint8_t>(Access::Write)) {
            reply(c, MessageType::OpenReply, Status::BadRequest);
            return;
        }
        if (!state_.plugged) {
            reply(c, MessageType::OpenReply, Status::Gone);
            return;
        }
        // Only here does the connection become a handle; Feature frames are accepted from now on.
        c.role = Client::Role::Handle;
        c.collection = static_cast<Collection>(p[0]);
        c.access = static_cast<Access>(p[1]);
        reply(c, MessageType::OpenReply, Status::Ok);
    }

    // Gone is checked first: the handle has seen an unplug, or the mouse is unplugged now. Only a
    // write handle on the feature collection reaches the device, and only such writes use up the
    // refusal count. Example: after refuse 2, the next two valid writes get Refused and the third
    // is handled.
    void onFeature(Client& c, std::span<const std::uint8_t> report) {
        if (c.dead || !state_.plugged) {
            reply(c, MessageType::FeatureReply, Status::Gone);
            return;
        }
        // A mouse told to refuse (ctl refuse N) takes nothing of these.
        if (c.access != Access::Write || c.collection != Collection::Feature || refuseNext_ > 0) {
            if (c.access == Access::Write && c.collection == Collection::Feature) --refuseNext_;
            reply(c, MessageType::FeatureReply, Status::Refused);
            return;
        }
        // The report is logged before it is handled, so in the log it comes ahead of the host
        // events it causes.
        log(FeatureLogLine(MonotonicMicros(), report));
        const auto result = HandleFeatureReport(state_, report);
        logHost(result.host);
        const std::uint8_t status = StatusByte(result.outcome);
        queue(c, MessageType::FeatureReply, std::span(&status, 1));
    }

    // CtlState falls to the default case and is answered Ok with the device state as JSON text.
    void onControl(Client& c, const Frame& f) {
        switch (f.type) {
        case MessageType::CtlPress:
        case MessageType::CtlRelease: {
            // Example: payload {3} selects kButtonHardwareId[3]. A payload that is not one byte,
            // or an index at or past the table's size, is BadRequest.
            if (f.payload.size() != 1 || f.payload[0] >= wire::kButtonHardwareId.size()) {
                ctlReply(c, Status::BadRequest, "button must be 0-7");
                return;
            }
            const std::uint8_t id = wire::kButtonHardwareId[f.payload[0]];
            const auto result =
                f.type == MessageType::CtlPress ? PressButton(state_, id) : ReleaseButton(state_, id);
            // A press or release while unplugged answers Gone, sends no input and logs nothing.
            if (result.outcome == Outcome::Gone) {
                ctlReply(c, Status::Gone, "the mouse is unplugged");
                return;
            }
            // Not every press or release produces an input report. When one does, it is logged and
            // sent to the read handles before the host events are logged.
            if (result.report) sendInput(*result.report);
            logHost(result.host);
            ctlReply(c, Status::Ok, "");
            return;
        }
        case MessageType::CtlRefuse:
            if (f.payload.size() != 1) {
                ctlReply(c, Status::BadRequest, "refuse takes a count 0-255");
                return;
            }
            // Replaces any count still pending; a count of 0 ends refusing.
            refuseNext_ = f.payload[0];
            ctlReply(c, Status::Ok, "");
            return;
        case MessageType::CtlPlug:
        case MessageType::CtlUnplug:
            // Plug while plugged, or unplug while unplugged, is still answered Ok; setPlugged then
            // does nothing.
            setPlugged(f.type == MessageType::CtlPlug);
            ctlReply(c, Status::Ok, "");
            return;
        default:
            ctlReply(c, Status::Ok, StateJson(state_));
            return;
        }
    }

    void ctlReply(Client& c, Status status, const std::string& text) {
        queue(c, MessageType::CtlReply, CtlReplyPayload(status, text));
    }

    // Logs the report once and sends it to every read handle on the input collection that has not
    // seen a removal. A handle with more than kMaxQueuedInputBytes unsent skips this report, so a
    // slow reader loses input rather than being dropped.
    void sendInput(const InputReport& report) {
        log(InputLogLine(MonotonicMicros(), report));
        for (auto& c : clients_) {
            if (c.role != Client::Role::Handle || c.dead || c.access != Access::Read ||
                c.collection != Collection::Input)
                continue;
            if (c.queued() > kMaxQueuedInputBytes) continue;
            queue(c, MessageType::Input, report);
        }
    }

    // Does nothing when the state is unchanged, so repeated commands neither log nor notify.
    // Subscribers get Arrival or Removal. On unplug, each live handle is marked dead and told once
    // with Removal; it stays dead after a later plug, so its feature writes keep answering Gone.
    void setPlugged(bool plugged) {
        if (plugged == state_.plugged) return;
        if (plugged) {
            Plug(state_);
        } else {
            Unplug(state_);
        }
        log(PlugLogLine(MonotonicMicros(), plugged));
        for (auto& c : clients_) {
            if (c.role == Client::Role::Events)
                queue(c, plugged ? MessageType::Arrival : MessageType::Removal);
            if (!plugged && c.role == Client::Role::Handle && !c.dead) {
                c.dead = true;
                queue(c, MessageType::Removal);
            }
        }
    }

    const ServerOptions& options_;
    std::ostream& err_;
    EmuDeviceState state_;
    int listenFd_ = -1;
    int logFd_ = -1;
    bool ownsSocket_ = false;
    // Identity of the bound socket file; meaningful only while ownsSocket_ is true.
    dev_t socketDev_ = 0;
    ino_t socketIno_ = 0;
    // Clients in accept order, which is also their order in run()'s poll set after the first two
    // entries.
    std::list<Client> clients_;
    int refuseNext_ = 0; // feature reports still to refuse
};

} // namespace

// The stop pipe and handlers are set up before start(). A signal during start() leaves a byte in
// the pipe, and run() returns at once. Returns 0 after serving and 1 when the pipe or the start
// fails. The server lives in its own scope, so its destructor removes the socket and closes the
// log before the handlers are reset.
int RunServer(const ServerOptions& options, std::ostream& out, std::ostream& err) {
    int pipeFds[2];
    // Both ends are non-blocking: the handler's write never blocks, and the read end is only
    // polled, never read.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) < 0) {
        err << "tq580-emu: pipe: " << std::strerror(errno) << '\n';
        return 1;
    }
    g_signalPipe = pipeFds[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    int status = 1;
    {
        Server server(options, err);
        if (server.start()) {
            // std::endl flushes, so a parent reading stdout sees this line as soon as the socket
            // is listening.
            out << "tq580-emu: serving on " << options.socketPath << std::endl;
            server.run(pipeFds[0]);
            status = 0;
        }
    }
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // The default handlers are already back, so no handler can write to this descriptor after it
    // is closed and its number reused.
    g_signalPipe = -1;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return status;
}

} // namespace tq580::emu
