#pragma once
// A dbus-daemon of a test's own, on a socket in a temporary folder,
// everything allowed, ended with the test (and killed with it when the test
// dies). Clients reach it through its address: DBUS_SESSION_BUS_ADDRESS for
// the program's own service, DBUS_SYSTEM_BUS_ADDRESS for clients of system
// services (rtkit, logind).
#include "tests/common/tied_child.h"
#include "tests/common/unix_socket.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tq580::test {

namespace fs = std::filesystem;

inline constexpr const char* DbusDaemon = "/usr/bin/dbus-daemon";

class PrivateBus {
  public:
    explicit PrivateBus(const std::filesystem::path& folder)
        : address_("unix:path=" + (folder / "bus").string()) {
        const auto config = folder / "bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>"
            << address_
            << "</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n";
        // Its complaints (it may not raise its descriptor limit here) go to /dev/null.
        pid_ = SpawnTiedChild({DbusDaemon, "--config-file=" + config.string(), "--nofork", "--nopidfile"},
                              CurrentEnvironment(), {.quiet = true});
        // Up once its socket takes a connection (the file appears at bind(),
        // before listen()): a bound on a broken daemon, not a timing check.
        for (int i = 0; i < 1000 && pid_ > 0 && !SocketAccepts(folder / "bus"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    static bool Installed() { return std::filesystem::exists(DbusDaemon); }
    bool running() const { return pid_ > 0; }
    const std::string& address() const { return address_; }

  private:
    std::string address_;
    pid_t pid_ = -1;
};

} // namespace tq580::test
