#pragma once
// SIGTERM (systemctl --user stop, logout), SIGINT (Ctrl+C) and SIGHUP (the
// terminal went away) as a readable descriptor, so an event loop ends the
// program the way its own Exit command does instead of dying with the mouse
// still held. The handler only writes the signal's number into a pipe; the
// previous dispositions come back when the object goes.
#include <memory>
#include <optional>

namespace tq580::platform {

class StopSignals {
  public:
    // Catches the three signals from now on, on any thread. Nothing when no
    // pipe can be made (the signals keep their default action). One at a
    // time per process.
    static std::unique_ptr<StopSignals> Catch();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal came (non-blocking, close-on-exec).
    int fd() const { return readFd_; }
    // The first signal number waiting, nothing when none is.
    std::optional<int> take();

  private:
    StopSignals(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
    int readFd_;
    int writeFd_;
};

} // namespace tq580::platform
