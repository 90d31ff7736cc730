#pragma once
// A dbus-daemon of a test's own, on a socket in a temporary folder, for
// clients of system services (rtkit, logind) that are pointed at it through
// DBUS_SYSTEM_BUS_ADDRESS.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tq580::test {

namespace fs = std::filesystem;

inline constexpr const char* DbusDaemon = "/usr/bin/dbus-daemon";

// dbus-daemon on a socket in `folder`, everything allowed; ended on destruction.
class PrivateBus {
  public:
    explicit PrivateBus(const fs::path& folder) : address_("unix:path=" + (folder / "bus").string()) {
        const fs::path config = folder / "bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><listen>"
            << address_
            << "</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
               "<allow own=\"*\"/>"
               "</policy></busconfig>\n";
        const std::string configArg = "--config-file=" + config.string();
        char* argv[] = {const_cast<char*>(DbusDaemon), const_cast<char*>(configArg.c_str()),
                        const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), nullptr};
        // Its complaints (it may not raise its descriptor limit here) go to /dev/null.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, DbusDaemon, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        // Up once its socket appears: a bound on a broken daemon, not a timing check.
        for (int i = 0; i < 1000 && pid_ > 0 && !fs::exists(folder / "bus"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    bool running() const { return pid_ > 0; }
    const std::string& address() const { return address_; }

  private:
    std::string address_;
    pid_t pid_ = -1;
};

} // namespace tq580::test
