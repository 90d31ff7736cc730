#pragma once
// tq580-emu as a child process, for the tests and the benchmarks that run the
// program against the emulated mouse: a fresh folder under /tmp holding its
// socket and its event log (emu_log.h), its control command, and the log read
// back line by line.
#include "ports/hid_bus.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tq580::emu {

// One line of the event log.
struct LogLine {
    std::int64_t tUs = 0;    // CLOCK_MONOTONIC, microseconds (the steady clock's epoch)
    std::string event;       // "feature", "input", "host", "plug", "unplug"
    std::string hex;         // "feature" and "input": the report, "07 15 04 00 ..."
    std::string what;        // "host": "key_down", "key_up", "button_down", ...
    std::int64_t value = -1; // "host": the usage, button or function
};

// The text of `key` in one JSON line of the log (a string without its quotes,
// a number as written); nothing when the line has no such key.
std::optional<std::string> JsonField(std::string_view line, std::string_view key);

// The lines of the log from raw line `fromLine` on (lines that are not log
// events are skipped); RawLineCount gives the position to read on from.
std::vector<LogLine> ReadLog(const std::filesystem::path& file, std::size_t fromLine = 0);
std::size_t RawLineCount(const std::filesystem::path& file);

// The "hex" of every "feature" line, in order.
std::vector<std::string> FeatureHex(const std::vector<LogLine>& log);

struct SpawnOptions {
    int fifoPriority = 0;         // above 0: start under SCHED_FIFO at that priority
    std::vector<std::string> env; // "NAME=value" entries that replace or add to the environment
    bool quiet = false;           // stdout and stderr on /dev/null
};

// Starts args[0] (an absolute file name) with `args`; the pid, -1 when it
// could not be started (or the system refused the priority).
pid_t SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& options = {});
// Waits for `pid`; its exit status, -1 when it ended by a signal.
int WaitForExit(pid_t pid);
// Runs `args` to its end; its exit status and what it wrote to stdout and
// stderr, interleaved.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& args);

class EmulatorProcess {
  public:
    // Makes the folder and, with `startNow`, starts the emulator in it (a
    // failed start shows as a connect() that gives nullptr).
    explicit EmulatorProcess(std::string program, bool startNow = true);
    // Stops the emulator (SIGTERM) and removes the folder with everything in it.
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // Starts `program --socket S --log L extraArgs...` and waits until its
    // socket answers; false when it did not within twenty seconds (a bound
    // on a broken build, not a timing check). With `fifoPriority` above 0 the
    // emulator stands in for a mouse that does not share the computer's CPU:
    // it runs under SCHED_FIFO where the system allows it (raised() says).
    bool start(const std::vector<std::string>& extraArgs = {}, int fifoPriority = 0);
    // SIGTERM and wait; the exit status, -1 when it was not running.
    int stop();

    // A bus connected to the emulator; nullptr when it does not answer.
    std::unique_ptr<HidBus> connect() const;
    // `program ctl --socket S args...`: its exit status, and with ctlOutput
    // what it printed.
    int ctl(const std::vector<std::string>& args) const;
    std::pair<int, std::string> ctlOutput(const std::vector<std::string>& args) const;

    std::vector<LogLine> log() const { return ReadLog(log_); }
    std::vector<std::string> featureReports() const { return FeatureHex(log()); }

    const std::string& program() const { return program_; }
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& socket() const { return socket_; }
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

} // namespace tq580::emu
