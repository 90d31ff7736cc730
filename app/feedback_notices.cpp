/*
 * Shows desktop notices when a mouse button changes the DPI step or report rate, and when the
 * profile switches for an application, using the language and on/off flag read at reload. Each
 * step's DPI is cached from the settings on every settingsChanged, so the input reader's callback
 * builds its notice without touching the settings record.
 */
#include "app/feedback_notices.h"

#include "app/shown_text.h"
#include "common/texts.h"
#include "settings/app_rules.h"
#include "settings/mouse_settings.h"
#include "settings/profile_names.h"

namespace tq580 {

NoticeText DpiStepNotice(LanguageFlag language, std::size_t step, std::uint16_t dpi) {
    // Steps count from 1 in the notice: step 0 shows as 1.
    const std::string n = std::to_string(step + 1);
    const std::string value = std::to_string(dpi);
    return NoticeText{Fill(text::DpiNoticeTitle.in(language), {value}),
                      Fill(text::DpiNoticeBody.in(language), {value, n})};
}

NoticeText UsbSpeedNotice(LanguageFlag language, std::uint8_t usbSpeed) {
    // The rate is taken modulo kUsbSpeedCount and numbered from 1, so it always falls in 1 to
    // kUsbSpeedCount.
    const std::string n = std::to_string(usbSpeed % kUsbSpeedCount + 1);
    const std::string of = std::to_string(kUsbSpeedCount);
    return NoticeText{std::string(text::UsbSpeedNoticeTitle.in(language)),
                      Fill(text::UsbSpeedNoticeBody.in(language), {n, of})};
}

NoticeText ProfileSwitchNotice(LanguageFlag language, std::int32_t profile, const std::string& app,
                               const std::string& name) {
    // The summary is plain text to every server; the body may be read as markup.
    return NoticeText{ProfileTitle(language, profile, TerminalText(name)),
                      Fill(text::ProfileNoticeBody.in(language),
                           {NumberedProfileName(profile, MarkupText(name)), MarkupText(app)})};
}

FeedbackNotices::FeedbackNotices(Controller& controller, Notifier& notifier)
    : controller_(controller), notifier_(notifier) {
    // reload runs before addListener, so the cache is filled before any callback can read it.
    reload();
    controller_.addListener(*this);
}

FeedbackNotices::~FeedbackNotices() {
    controller_.removeListener(*this);
}

void FeedbackNotices::reload() {
    on_ = ReadNotificationsOn(controller_.files().settingsFile());
    language_ = controller_.language();
    settingsChanged();
}

void FeedbackNotices::settingsChanged() {
    const auto& settings = controller_.settings();
    for (std::size_t step = 0; step < DpiStepCount; ++step)
        stepDpi_[step] = DpiCodeTable[settings.dpiSet[step] % DpiCodeTable.size()].dpi;
}

void FeedbackNotices::show(const NoticeText& text) {
    if (on_) notifier_.show(text.summary, text.body);
}

void FeedbackNotices::profileSwitched(std::int32_t profile, const std::string& app) {
    show(ProfileSwitchNotice(language_, profile, app, controller_.profiles().profileName(profile)));
}

// Input reader thread: the settings record belongs to the owner thread.
void FeedbackNotices::dpiStepChangedByMouse(std::size_t step) {
    // A step out of range falls back to 0, so the cache is never indexed past its end.
    const std::size_t s = step < DpiStepCount ? step : 0;
    show(DpiStepNotice(language_, s, stepDpi_[s]));
}

void FeedbackNotices::usbSpeedChangedByMouse(std::uint8_t usbSpeed) {
    show(UsbSpeedNotice(language_, usbSpeed));
}

} // namespace tq580
