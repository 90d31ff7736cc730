#include "platform/session/stop_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

constexpr std::array kStopSignals{SIGTERM, SIGINT, SIGHUP};

// Written by the handler only: an int read whole is all it may touch.
volatile std::sig_atomic_t gWriteFd = -1;
std::array<struct sigaction, kStopSignals.size()> gPrevious{};

extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const auto ignored = ::write(gWriteFd, &byte, 1);
    errno = saved;
}

} // namespace

std::unique_ptr<StopSignals> StopSignals::Catch() {
    if (gWriteFd != -1) return nullptr;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    gWriteFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and waits elsewhere in the program go on.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        ::sigaction(kStopSignals[i], &action, &gPrevious[i]);
    // Threads that blocked them (none the program starts) would keep them
    // pending; the calling thread takes them.
    sigset_t set;
    sigemptyset(&set);
    for (int s : kStopSignals)
        sigaddset(&set, s);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return std::unique_ptr<StopSignals>(new StopSignals(fds[0], fds[1]));
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    gWriteFd = -1;
    ::close(writeFd_);
    ::close(readFd_);
}

std::optional<int> StopSignals::take() {
    unsigned char byte = 0;
    if (::read(readFd_, &byte, 1) != 1) return std::nullopt;
    return static_cast<int>(byte);
}

} // namespace tq580::platform
