#pragma once
// A headless weston of a test's own (it runs as root too), on a private
// runtime folder, with a plain desktop of one colour and no panel, and its
// screen read through weston-screenshooter. Skips (skipReason) when weston or
// Qt's Wayland plugin is not installed.
#include "tests/common/headless_compositor.h"

#include <cstdio>
#include <fstream>

namespace tq580::test {

class WestonServer final : public HeadlessCompositor {
  public:
    // `scale` 1 or 2: the output is 1024 x 768 logical pixels either way.
    WestonServer(const std::filesystem::path& folder, int scale, QColor desktop)
        : HeadlessCompositor(folder) {
        if (!skip_.empty()) return;
        const std::string weston = FindProgram("weston");
        shooter_ = FindProgram("weston-screenshooter");
        if (weston.empty() || shooter_.empty()) {
            skip_ = "weston is not installed";
            return;
        }
        runtime_ = folder_ / "run";
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        char colour[16];
        std::snprintf(colour, sizeof colour, "0xff%06x", desktop.rgb() & 0xFFFFFFu);
        std::ofstream(folder_ / "weston.ini")
            << "[shell]\nbackground-color=" << colour << "\npanel-position=none\n";
        env_ = BareEnvironment();
        env_.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        pid_ = SpawnTiedChild({weston, "--backend=headless-backend.so", "--use-pixman", "--socket=wl-test",
                               "--debug", "--idle-time=0", "--width=" + std::to_string(1024 * scale),
                               "--height=" + std::to_string(768 * scale), "--scale=" + std::to_string(scale),
                               "--config=" + (folder_ / "weston.ini").string()},
                              env_, {.quiet = true});
        if (pid_ <= 0 || !WaitUntil([&] { return SocketAccepts(runtime_ / "wl-test"); })) {
            skip_ = "weston did not come up";
            return;
        }
        env_.push_back("WAYLAND_DISPLAY=wl-test");
        env_.push_back("QT_QPA_PLATFORM=wayland");
    }

    QImage screen() override {
        const auto shots = shotFolder();
        const std::string command = "cd '" + shots.string() + "' && XDG_RUNTIME_DIR='" + runtime_.string() +
                                    "' WAYLAND_DISPLAY=wl-test '" + shooter_ + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return {};
        return ReadShot(shots);
    }

  private:
    std::filesystem::path runtime_;
    std::string shooter_;
};

} // namespace tq580::test
