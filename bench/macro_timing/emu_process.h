#pragma once
// The real tq580-emu binary as a child process on a socket of its own, its
// control command and its JSON-lines event log, for the macro-timing bench.
#include "platform/emu/emu_bus.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tq580::bench {

// One line of the emulator's log.
struct EmuLogLine {
    std::int64_t tUs = 0; // CLOCK_MONOTONIC, microseconds (the steady clock's epoch)
    std::string event;    // "feature", "input", "host", "plug", "unplug"
    std::string hex;      // "feature" and "input": the report's bytes, "07 15 04 00 ..."
};

inline std::optional<std::string> JsonField(std::string_view line, std::string_view key) {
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

// The log's lines from line `from` on.
inline std::vector<EmuLogLine> ReadEmuLog(const std::filesystem::path& file, std::size_t from = 0) {
    std::vector<EmuLogLine> lines;
    std::ifstream in(file);
    std::string text;
    for (std::size_t n = 0; std::getline(in, text); ++n) {
        if (n < from) continue;
        EmuLogLine line;
        const auto t = JsonField(text, "t_us");
        const auto event = JsonField(text, "event");
        if (!t || !event) continue;
        line.tUs = std::stoll(*t);
        line.event = *event;
        if (const auto hex = JsonField(text, "hex")) line.hex = *hex;
        lines.push_back(line);
    }
    return lines;
}

inline std::size_t CountLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string text; std::getline(in, text);)
        ++n;
    return n;
}

// Starts `args`; with `fifoPriority` above 0 under SCHED_FIFO at that
// priority (-1 when the system refuses it).
inline pid_t SpawnProgram(const std::vector<std::string>& args, int fifoPriority = 0) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    if (fifoPriority > 0) {
        sched_param param{};
        param.sched_priority = fifoPriority;
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSCHEDULER);
        ::posix_spawnattr_setschedpolicy(&attributes, SCHED_FIFO);
        ::posix_spawnattr_setschedparam(&attributes, &param);
    }
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

inline int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// tq580-emu in a fresh folder under /tmp (short enough for a socket path),
// logging beside the socket. Ended (SIGTERM) and the folder removed on
// destruction. It stands in for a mouse, which does not share the
// computer's CPU: it runs under SCHED_FIFO at `fifoPriority` where the
// system allows it (raised() says whether it does).
class EmulatorProcess {
  public:
    explicit EmulatorProcess(std::string program, int fifoPriority = 0) : program_(std::move(program)) {
        char pattern[] = "/tmp/tq580-bench-emu-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        socket_ = (folder_ / "emu.sock").string();
        log_ = folder_ / "events.jsonl";
        const std::vector<std::string> args{program_, "--socket", socket_, "--log", log_.string()};
        if (fifoPriority > 0) pid_ = SpawnProgram(args, fifoPriority);
        raised_ = pid_ > 0;
        if (pid_ <= 0) pid_ = SpawnProgram(args);
        if (pid_ <= 0) throw std::runtime_error("cannot start " + program_);
    }
    ~EmulatorProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            WaitForExit(pid_);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // A bus connected to the emulator once it answers; nullptr after twenty
    // seconds.
    std::unique_ptr<HidBus> connect() const {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (auto bus = ConnectEmulatorBus(socket_)) return bus;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }

    // `tq580-emu ctl --socket S args...`; its exit status.
    int ctl(const std::vector<std::string>& args) const {
        std::vector<std::string> all{program_, "ctl", "--socket", socket_};
        all.insert(all.end(), args.begin(), args.end());
        const pid_t pid = SpawnProgram(all);
        return pid > 0 ? WaitForExit(pid) : -1;
    }

    const std::filesystem::path& logFile() const { return log_; }
    bool raised() const { return raised_; }

  private:
    std::string program_;
    std::filesystem::path folder_;
    std::string socket_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    bool raised_ = false;
};

} // namespace tq580::bench
