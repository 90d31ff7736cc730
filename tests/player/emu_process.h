#pragma once
// The real tq580-emu binary as a child process on a socket of its own, its
// control command, and its JSON-lines event log. Used by the player's end-to-
// end test and the macro-timing benchmark.
#include "platform/emu/emu_bus.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tq580::test {

// One line of the emulator's log.
struct EmuLogLine {
    std::int64_t tUs = 0;    // CLOCK_MONOTONIC, microseconds (the steady clock's epoch)
    std::string event;       // "feature", "input", "host", "plug", "unplug"
    std::string what;        // host events: "key_down", "key_up", "button_down", ...
    std::int64_t value = -1; // host events: the usage, button or function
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

inline std::vector<EmuLogLine> ReadEmuLog(const std::filesystem::path& file) {
    std::vector<EmuLogLine> lines;
    std::ifstream in(file);
    std::string text;
    while (std::getline(in, text)) {
        EmuLogLine line;
        const auto t = JsonField(text, "t_us");
        const auto event = JsonField(text, "event");
        if (!t || !event) continue;
        line.tUs = std::stoll(*t);
        line.event = *event;
        if (const auto what = JsonField(text, "what")) line.what = *what;
        for (const char* key : {"usage", "button", "function"}) {
            if (const auto v = JsonField(text, key)) line.value = std::stoll(*v);
        }
        lines.push_back(line);
    }
    return lines;
}

inline std::chrono::steady_clock::time_point SteadyTimeOf(const EmuLogLine& line) {
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(line.tUs));
}

inline pid_t SpawnProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

inline int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// tq580-emu in a fresh folder under /tmp (short enough for a socket path),
// with its log beside the socket. Ended (SIGTERM) and the folder removed on
// destruction.
class EmulatorProcess {
  public:
    explicit EmulatorProcess(std::string program) : program_(std::move(program)) {
        char pattern[] = "/tmp/tq580-player-emu-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        socket_ = (folder_ / "emu.sock").string();
        log_ = folder_ / "events.jsonl";
        pid_ = SpawnProgram({program_, "--socket", socket_, "--log", log_.string()});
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

    // A bus connected to the emulator, once it answers (nullptr after twenty
    // seconds: a bound on a broken build, not a timing check).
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

    std::vector<EmuLogLine> log() const { return ReadEmuLog(log_); }
    const std::string& socket() const { return socket_; }
    const std::filesystem::path& logFile() const { return log_; }

  private:
    std::string program_;
    std::filesystem::path folder_;
    std::string socket_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
};

} // namespace tq580::test
