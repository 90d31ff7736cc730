/*
 * Starts and supervises emulator processes for tests and benches, and reads back the JSON-lines
 * event log they write. Spawn is the single fork/exec path: SpawnProgram runs a process in the
 * background, and RunProgram captures its combined output and exit status. EmulatorProcess owns a
 * private temporary folder holding the socket and the log. It launches the emulator, waits until
 * the socket accepts a connection, and then offers bus connections and `ctl` invocations against
 * that socket. ReadLog, RawLineCount and FeatureHex let a caller inspect only the lines logged
 * after a given point.
 */
#include "tools/emu/emu_process.h"

#include "platform/emu/emu_bus.h"
#include "platform/emu/emu_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tq580::emu {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::milliseconds(10);

// The environment with `overrides` ("NAME=value") replacing or adding entries.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    // Overrides come first. An inherited entry is kept only if no override starts with its "NAME="
    // prefix, so {"LANG=C"} drops the inherited LANG.
    std::vector<std::string> all = overrides;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(overrides.begin(), overrides.end(),
                         [&](const std::string& o) { return o.starts_with(name); }))
            all.emplace_back(entry);
    }
    return all;
}

// The pointers point into `strings`, so that vector must stay alive and unchanged until execve.
// The trailing null ends the argv or envp list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// fork and exec rather than posix_spawn: the child must die with the test or
// bench that started it (PR_SET_PDEATHSIG), or a killed or aborted run leaves
// emulators behind. A close-on-exec pipe carries the errno of a failed step
// (the priority refused, exec failed) back, so a failed start still gives -1.
// Only async-signal-safe calls run between fork and exec: the caller may have
// threads.
pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options, int outputFd) {
    // All allocation and string building happens before fork, because the child may only make
    // async-signal-safe calls.
    std::vector<std::string> argStrings = args;
    std::vector<std::string> envStrings = Environment(options.env);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);
    sched_param param{};
    param.sched_priority = options.fifoPriority;

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        const auto fail = [&] {
            const int error = errno;
            [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        };
        // Killed when the thread that started it ends; when the parent went
        // before this line ran, nothing would send the signal.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
        // If the parent has already been replaced, the death signal will never come, so the child
        // exits before starting anything.
        if (::getppid() != parent) ::_exit(127);
        // An exec'd program inherits the signal mask, so the caller's blocked signals are cleared
        // first.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (outputFd >= 0) {
            if (::dup2(outputFd, STDOUT_FILENO) < 0 || ::dup2(outputFd, STDERR_FILENO) < 0) fail();
        } else if (options.quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) fail();
            // The extra descriptor is closed only when it is not one of the standard descriptors
            // it was duplicated onto.
            if (null > STDERR_FILENO) ::close(null);
        }
        // SCHED_FIFO needs privilege; a refusal goes back through the pipe, so the caller can
        // retry at normal priority.
        if (options.fifoPriority > 0 && ::sched_setscheduler(0, SCHED_FIFO, &param) != 0) fail();
        ::execve(argv[0], argv.data(), envp.data());
        fail();
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // A successful exec closes the write end through O_CLOEXEC and read sees end-of-file. A
    // failure delivers the errno instead, and the child is reaped before returning -1.
    if (n == 0) return pid; // the pipe closed on exec
    WaitForExit(pid);
    return -1;
}

} // namespace

// Returns the first value following `"key":`. Quoted values end at the next quote; others end at
// the next ',' or '}'. In {"t_us":12,"event":"host"}, t_us yields "12" and event yields "host".
std::optional<std::string> JsonField(std::string_view line, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\":";
    const std::size_t at = line.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t begin = at + quoted.size();
    std::size_t end = begin;
    if (begin < line.size() && line[begin] == '"') {
        end = line.find('"', ++begin);
    } else {
        end = line.find_first_of(",}", begin);
    }
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(begin, end - begin));
}

std::vector<LogLine> ReadLog(const std::filesystem::path& file, std::size_t fromLine) {
    std::vector<LogLine> lines;
    std::ifstream in(file);
    std::string text;
    // n counts every raw line, including the unparsable ones that are skipped. A fromLine taken
    // from RawLineCount earlier therefore selects exactly the lines appended since.
    for (std::size_t n = 0; std::getline(in, text); ++n) {
        if (n < fromLine) continue;
        const auto t = JsonField(text, "t_us");
        const auto event = JsonField(text, "event");
        if (!t || !event) continue;
        LogLine line;
        line.tUs = std::stoll(*t);
        line.event = *event;
        if (const auto hex = JsonField(text, "hex")) line.hex = *hex;
        if (const auto what = JsonField(text, "what")) line.what = *what;
        // If more than one of these keys is present, the last one found wins. Log lines write only
        // one of them.
        for (const char* key : {"usage", "button", "function"}) {
            if (const auto v = JsonField(text, key)) line.value = std::stoll(*v);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::size_t RawLineCount(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string text; std::getline(in, text);)
        ++n;
    return n;
}

std::vector<std::string> FeatureHex(const std::vector<LogLine>& log) {
    std::vector<std::string> hex;
    for (const LogLine& line : log)
        if (line.event == "feature") hex.push_back(line.hex);
    return hex;
}

pid_t SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& options) {
    return Spawn(args, options, -1);
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::pair<int, std::string> RunProgram(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {-1, ""};
    // The child's stdout and stderr both go to the write end. The parent closes its own copy so
    // that read sees end-of-file once the child exits.
    const pid_t pid = Spawn(args, {}, fds[1]);
    ::close(fds[1]);
    std::string output;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    return {pid > 0 ? WaitForExit(pid) : -1, output};
}

EmulatorProcess::EmulatorProcess(std::string program, bool startNow) : program_(std::move(program)) {
    // Under /tmp: the socket path must fit sun_path's 108 bytes.
    char pattern[] = "/tmp/tq580-emu-XXXXXX";
    // mkdtemp creates the folder with a unique name and replaces the XXXXXX in `pattern`. The
    // socket and log paths are derived from it.
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    socket_ = (folder_ / "emu.sock").string();
    log_ = folder_ / "events.jsonl";
    if (startNow) start();
}

// Stops the process first, then removes the folder including the socket and log. Removal errors
// are ignored so the destructor cannot throw.
EmulatorProcess::~EmulatorProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool EmulatorProcess::start(const std::vector<std::string>& extraArgs, int fifoPriority) {
    // Refuses to start a second time while a process is already recorded.
    if (pid_ > 0) return false;
    std::vector<std::string> args{program_, "--socket", socket_, "--log", log_.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    if (fifoPriority > 0) {
        SpawnOptions raisedOptions;
        raisedOptions.fifoPriority = fifoPriority;
        pid_ = SpawnProgram(args, raisedOptions);
    }
    // raised_ is true only if the FIFO-priority spawn succeeded; otherwise a plain spawn is tried.
    raised_ = pid_ > 0;
    if (pid_ <= 0) pid_ = SpawnProgram(args);
    if (pid_ <= 0) return false;
    // Ready means the server accepts a connection. The socket is polled every 10 ms for up to 20
    // s, and on timeout the process is left running with pid_ still set.
    for (const auto giveUp = std::chrono::steady_clock::now() + kPatience;
         std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(kPoll)) {
        const int fd = ConnectUnixSocket(socket_);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

int EmulatorProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    const int status = WaitForExit(pid_);
    pid_ = -1;
    return status;
}

std::unique_ptr<HidBus> EmulatorProcess::connect() const {
    return ConnectEmulatorBus(socket_);
}

int EmulatorProcess::ctl(const std::vector<std::string>& args) const {
    return ctlOutput(args).first;
}

// Runs this same program as `ctl` against this emulator's socket, returning RunCtl's exit status
// (0, 1, 2 or 64) and the combined output.
std::pair<int, std::string> EmulatorProcess::ctlOutput(const std::vector<std::string>& args) const {
    std::vector<std::string> all{program_, "ctl", "--socket", socket_};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all);
}

} // namespace tq580::emu
