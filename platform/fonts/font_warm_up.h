#pragma once
// The system's font configuration, loaded on a thread of its own while the
// program starts. Loading it reads every file of the configuration and maps
// the font caches (6-8 ms here); the window's first text would otherwise wait
// for it on the GUI thread. fontconfig keeps one configuration per process, so
// the window's font database finds it loaded.
#include <thread>

namespace tq580::platform {

class FontConfigWarmUp {
  public:
    FontConfigWarmUp(); // starts loading
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits until the configuration is loaded (or failed to: the font
    // database then tries again itself). Call before the first text is
    // measured: a second load started meanwhile would be thrown away. Later
    // calls return at once.
    void wait();
    // Whether the configuration was loaded, after wait().
    bool loaded() const { return loaded_; }

  private:
    std::thread thread_;
    bool loaded_ = false;
};

} // namespace tq580::platform
