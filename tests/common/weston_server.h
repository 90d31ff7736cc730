#pragma once
// A headless weston of a test's own (it runs as root too), on a private
// runtime folder, with a plain desktop of one colour and no panel, and its
// screen read through weston-screenshooter. Skips (skipReason) when weston or
// Qt's Wayland plugin is not installed.
#include "tests/common/tied_child.h"

#include <QColor>
#include <QImage>
#include <QLibraryInfo>
#include <QRect>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace tq580::test {

class WestonServer {
  public:
    // `scale` 1 or 2: the output is 1024 x 768 logical pixels either way.
    WestonServer(const std::filesystem::path& folder, int scale, QColor desktop) : folder_(folder) {
        weston_ = FindProgram("weston");
        shooter_ = FindProgram("weston-screenshooter");
        if (weston_.empty() || shooter_.empty()) {
            skip_ = "weston is not installed";
            return;
        }
        const auto plugin =
            std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
            "platforms/libqwayland-generic.so";
        if (!std::filesystem::exists(plugin)) {
            skip_ = "Qt's Wayland plugin (qt6-wayland) is not installed";
            return;
        }
        runtime_ = folder_ / "run";
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        char colour[16];
        std::snprintf(colour, sizeof colour, "0xff%06x", desktop.rgb() & 0xFFFFFFu);
        std::ofstream(folder_ / "weston.ini")
            << "[shell]\nbackground-color=" << colour << "\npanel-position=none\n";
        env_ = CurrentEnvironment();
        std::erase_if(env_, [](const std::string& e) {
            return e.starts_with("XDG_RUNTIME_DIR=") || e.starts_with("WAYLAND_DISPLAY=") ||
                   e.starts_with("DISPLAY=") || e.starts_with("QT_") ||
                   e.starts_with("DBUS_SESSION_BUS_ADDRESS=");
        });
        env_.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        pid_ = SpawnTiedChild({weston_, "--backend=headless-backend.so", "--use-pixman", "--socket=wl-test",
                               "--debug", "--idle-time=0", "--width=" + std::to_string(1024 * scale),
                               "--height=" + std::to_string(768 * scale), "--scale=" + std::to_string(scale),
                               "--config=" + (folder_ / "weston.ini").string()},
                              env_, {.quiet = true});
        if (pid_ <= 0 || !WaitUntil([&] { return std::filesystem::exists(runtime_ / "wl-test"); })) {
            skip_ = "weston did not come up";
            return;
        }
        env_.push_back("WAYLAND_DISPLAY=wl-test");
        env_.push_back("QT_QPA_PLATFORM=wayland");
    }
    ~WestonServer() { Stop(pid_); }
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;

    const std::string& skipReason() const { return skip_; }
    // The compositor dies at once (SIGKILL), as a crashed one would.
    void kill() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The environment of a Qt client of this compositor.
    const std::vector<std::string>& clientEnvironment() const { return env_; }
    const std::filesystem::path& runtimeFolder() const { return runtime_; }

    // The whole screen in physical pixels; a null image when it cannot be taken.
    QImage screen() {
        const auto shots = folder_ / ("shot-" + std::to_string(++shots_));
        std::filesystem::create_directories(shots);
        const std::string command = "cd '" + shots.string() + "' && XDG_RUNTIME_DIR='" + runtime_.string() +
                                    "' WAYLAND_DISPLAY=wl-test '" + shooter_ + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return {};
        for (const auto& entry : std::filesystem::directory_iterator(shots)) {
            // TQ580_KEEP_SCREENSHOTS=FOLDER keeps them for a look after a failure.
            if (const char* keep = std::getenv("TQ580_KEEP_SCREENSHOTS"))
                std::filesystem::copy(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                      std::filesystem::copy_options::overwrite_existing);
            return QImage(QString::fromStdString(entry.path().string()))
                .convertToFormat(QImage::Format_RGB32);
        }
        return {};
    }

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

  private:
    static std::string FindProgram(const std::string& name) {
        for (const char* dir : {"/usr/bin", "/usr/local/bin"})
            if (std::filesystem::exists(std::filesystem::path(dir) / name))
                return (std::filesystem::path(dir) / name).string();
        return {};
    }

    std::filesystem::path folder_;
    std::filesystem::path runtime_;
    std::string weston_, shooter_, skip_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
    int shots_ = 0;
};

} // namespace tq580::test
