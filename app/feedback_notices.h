#pragma once
// What the mouse just changed, told through desktop notifications in the
// interface language: a DPI step or report rate chosen with a mouse button,
// a profile switched for the application in front. [Notifications] Show of
// config.ini turns them off.
#include "app/controller.h"
#include "app/notifier.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tq580 {

struct NoticeText {
    std::string summary;
    std::string body;
};

// "DPI 1600" / "Step 2, chosen with ..." (`step` 0-3, `dpi` as the step's value).
NoticeText DpiStepNotice(LanguageFlag language, std::size_t step, std::uint16_t dpi);
// The report rate's index 0-3 as one of four steps: the mouse chooses the rates.
NoticeText UsbSpeedNotice(LanguageFlag language, std::uint8_t usbSpeed);
// "Profile 2 · Office" ("Profile 2" without a name) / "For XClock, the
// application in front"; the names are markup-escaped (MarkupText) in the
// body, which is read as markup, and their control characters escaped in the
// summary.
NoticeText ProfileSwitchNotice(LanguageFlag language, std::int32_t profile, const std::string& app,
                               const std::string& name = {});

class FeedbackNotices final : public ControllerListener {
  public:
    // Adds itself to `controller`'s listeners; reads the switch from its file.
    FeedbackNotices(Controller& controller, Notifier& notifier);
    ~FeedbackNotices() override;
    FeedbackNotices(const FeedbackNotices&) = delete;
    FeedbackNotices& operator=(const FeedbackNotices&) = delete;

    // Reads [Notifications] Show again (owner thread).
    void reload();
    bool on() const { return on_.load(); }
    void profileSwitched(std::int32_t profile, const std::string& app);

    void settingsChanged() override;
    void dpiStepChangedByMouse(std::size_t step) override;
    void usbSpeedChangedByMouse(std::uint8_t usbSpeed) override;
    void languageSwitched(LanguageFlag language) override { language_ = language; }

  private:
    void show(const NoticeText& text);

    Controller& controller_;
    Notifier& notifier_;
    std::atomic<bool> on_{true};
    std::atomic<LanguageFlag> language_{1};
    // Each step's DPI as the owner thread last saw it, for the reader thread.
    std::array<std::atomic<std::uint16_t>, DpiStepCount> stepDpi_{};
};

} // namespace tq580
