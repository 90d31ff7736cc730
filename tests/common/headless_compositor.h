#pragma once
// A headless Wayland compositor of a test's own (weston or sway), with a plain
// desktop of one colour, whose screen a test reads back. What the two share:
// the Qt client's environment, the screenshot helpers and the waits.
#include "tests/common/tied_child.h"
#include "tests/common/unix_socket.h"

#include <QColor>
#include <QImage>
#include <QLibraryInfo>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tq580::test {

class HeadlessCompositor {
  public:
    virtual ~HeadlessCompositor() { Stop(pid_); }
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // Empty when the compositor runs; else why the test cannot.
    const std::string& skipReason() const { return skip_; }
    // The environment of a Qt client of this compositor.
    const std::vector<std::string>& clientEnvironment() const { return env_; }
    // The compositor's socket as a full path, for a client of the test's own
    // (its clients' runtime folder is not this process's).
    std::string socketPath() const {
        std::filesystem::path runtime, display;
        for (const std::string& e : env_) {
            if (e.starts_with("XDG_RUNTIME_DIR=")) runtime = e.substr(16);
            if (e.starts_with("WAYLAND_DISPLAY=")) display = e.substr(16);
        }
        return display.is_absolute() ? display.string() : (runtime / display).string();
    }
    // The compositor dies at once (SIGKILL), as a crashed one would.
    void kill() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The whole screen in physical pixels; a null image when it cannot be taken.
    virtual QImage screen() = 0;

    // Whether a screen pixel shows `colour` (the screenshot may shift each
    // channel a little).
    static bool Shows(QRgb pixel, QColor colour) {
        const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
        return near(qRed(pixel), colour.red()) && near(qGreen(pixel), colour.green()) &&
               near(qBlue(pixel), colour.blue());
    }
    // The bounding box of the pixels that show `colour`, or (with `invert`)
    // of those that do not.
    static QRect BoxOf(const QImage& image, QColor colour, bool invert = false) {
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Shows(image.pixel(x, y), colour) != invert) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }

    // Polls `ready` every 20 ms up to a bound that only keeps a broken build
    // from hanging the test.
    template <typename Ready> static bool WaitUntil(Ready ready) {
        for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20); !ready();) {
            if (std::chrono::steady_clock::now() >= giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    static void Stop(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

  protected:
    explicit HeadlessCompositor(const std::filesystem::path& folder) : folder_(folder) {
        const auto plugin =
            std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
            "platforms/libqwayland-generic.so";
        if (!std::filesystem::exists(plugin)) skip_ = "Qt's Wayland plugin (qt6-wayland) is not installed";
    }

    static std::string FindProgram(const std::string& name) {
        for (const char* dir : {"/usr/bin", "/usr/local/bin"})
            if (std::filesystem::exists(std::filesystem::path(dir) / name))
                return (std::filesystem::path(dir) / name).string();
        return {};
    }
    // This process's environment without any display or session of its own.
    static std::vector<std::string> BareEnvironment() {
        auto env = CurrentEnvironment();
        std::erase_if(env, [](const std::string& e) {
            return e.starts_with("XDG_RUNTIME_DIR=") || e.starts_with("WAYLAND_DISPLAY=") ||
                   e.starts_with("DISPLAY=") || e.starts_with("QT_") ||
                   e.starts_with("DBUS_SESSION_BUS_ADDRESS=") || e.starts_with("SWAYSOCK=");
        });
        return env;
    }
    // A new folder for the shooter to write into.
    std::filesystem::path shotFolder() {
        const auto shots = folder_ / ("shot-" + std::to_string(++shots_));
        std::filesystem::create_directories(shots);
        return shots;
    }
    // The first picture in `shots`; TQ580_KEEP_SCREENSHOTS=FOLDER keeps a copy
    // for a look after a failure.
    static QImage ReadShot(const std::filesystem::path& shots) {
        for (const auto& entry : std::filesystem::directory_iterator(shots)) {
            if (const char* keep = std::getenv("TQ580_KEEP_SCREENSHOTS"))
                std::filesystem::copy(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                      std::filesystem::copy_options::overwrite_existing);
            return QImage(QString::fromStdString(entry.path().string()))
                .convertToFormat(QImage::Format_RGB32);
        }
        return {};
    }

    std::filesystem::path folder_;
    std::vector<std::string> env_;
    std::string skip_;
    pid_t pid_ = -1;

  private:
    int shots_ = 0;
};

} // namespace tq580::test
