#pragma once
// The controller's side of the bus interface: each call of another process
// becomes the controller operation the window or tq580ctl would call, with
// the same checks and words. Lives on the controller's owner thread.
#include "app/bus_port.h"
#include "app/controller.h"

#include <functional>
#include <mutex>
#include <string>

namespace tq580 {

class ControllerBusPort final : public BusPort, private ControllerListener {
  public:
    // `program`: "window" or "service"; `showWindow` empty where there is no
    // window (ShowWindow then fails with NotSupported).
    ControllerBusPort(Controller& controller, std::string program, std::function<void()> showWindow = {});
    ~ControllerBusPort() override; // stops listening
    ControllerBusPort(const ControllerBusPort&) = delete;
    ControllerBusPort& operator=(const ControllerBusPort&) = delete;

    SettingPairs getSettings() const override;
    BusError setSettings(const SettingPairs& pairs) override;
    BusError selectProfile(std::int32_t profile) override;
    BusError apply() override;
    BusError playMacro(std::int32_t macro) override;
    BusError showWindow() override;
    BusProperties properties() const override;
    void watch(std::function<void()> changed) override;

  private:
    void changed();
    // Any thread: every change the controller reports may move a property.
    void settingsChanged() override { changed(); }
    void dpiStepChangedByMouse(std::size_t) override { changed(); }
    void mouseArrived(bool) override { changed(); }
    void mouseRemoved() override { changed(); }
    void languageSwitched(LanguageFlag) override { changed(); }

    Controller& controller_;
    std::string program_;
    std::function<void()> showWindow_;
    std::mutex watchMutex_;
    std::function<void()> watch_;
};

} // namespace tq580
