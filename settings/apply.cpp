#include "settings/apply.h"

#include "settings/settings_file.h"

namespace tq580 {
namespace {

// The button-function and host-exit reports are only built for a write handle
// that was opened; a missing or failed one loses them without a try.
bool WriteHandleOpen(const DeviceLink& link) {
    HidHandle* handle = link.writeHandle.load(std::memory_order_acquire);
    return handle != nullptr && handle != InvalidHidHandle();
}

} // namespace

ApplyResult ApplySettings(const std::filesystem::path& settingsFile, MouseSettings& settings,
                          DeviceLink& link, FeatureReport& report, DesktopPointer& desktop,
                          const RepaintCallback& repaint, std::span<const ini::SectionEntries> alsoWrite,
                          ini::Durability durability) {
    PrepareApply(settings);
    return SendPrepared(settingsFile, settings, link, report, desktop, repaint, alsoWrite, durability);
}

void PrepareApply(MouseSettings& settings) {
    // Whatever the record's source, the mouse never gets a profile without a
    // left click or without an enabled DPI step.
    enforceProfileRules(settings);
    for (std::size_t b = 0; b < ButtonCount; ++b) {
        const ButtonFunctionCode code = settings.buttonFunction[b].load();
        settings.reportsDpiLevel[b].store(codeReportsDpiLevel(code));
        settings.cyclesUsbSpeed[b].store(codeCyclesUsbSpeed(code));
    }
    for (std::size_t s = 0; s < DpiStepCount; ++s)
        settings.appliedDpiCode[s] = dpiCodeOfIndex(settings.dpiSet[s]);
    settings.appliedLedStatus.store(settings.ledStatus);
}

ApplyResult SendPrepared(const std::filesystem::path& settingsFile, const MouseSettings& settings,
                         DeviceLink& link, FeatureReport& report, DesktopPointer& desktop,
                         const RepaintCallback& repaint, std::span<const ini::SectionEntries> alsoWrite,
                         ini::Durability durability) {
    ApplyResult result;
    const std::int32_t profile = settings.currentProfile.load();

    std::vector<ini::SectionEntries> sections(alsoWrite.begin(), alsoWrite.end());
    sections.push_back(CurrentProfileSection(profile));
    sections.push_back(SettingsSection(settings, SnapshotSection));
    sections.push_back({ProfileSectionName(profile), sections.back().entries});
    result.fileSaved = ini::WriteProfileSections(settingsFile, sections, durability);

    // The 15 reports reach the mouse whole: a macro's report (or another
    // process's apply) waits until the last one went out.
    const MouseHold whole(report, link);
    const bool writeOpen = WriteHandleOpen(link);
    for (std::size_t b = 0; b < ButtonCount; ++b) {
        const ButtonFunctionCode code = settings.buttonFunction[b].load();
        if (writeOpen && SetButtonFunction(report, link, ButtonHardwareId[b], deviceFunctionCode(code)))
            ++result.reportsSent;
    }

    if (SetWheelStatus(report, link, settings.wheelStatus)) ++result.reportsSent;

    // The player may move dpiLevel at any moment; all four reports carry the
    // one value read here.
    const std::int32_t dpiLevel = settings.dpiLevel.load();
    const std::uint8_t enableMask = dpiEnableMask(settings);
    for (std::size_t s = 0; s < DpiStepCount; ++s)
        if (SetDpiStep(report, link, static_cast<int>(s), dpiLevel, settings.appliedDpiCode[s], enableMask))
            ++result.reportsSent;

    if (SetLighting(report, link, lightingCodeOf(settings.appliedLedStatus.load()))) ++result.reportsSent;

    if (repaint) repaint();

    if (desktop.pointerSpeed()) desktop.setPointerSpeed(pointerSpeedOf(settings.dpiSpeed));
    if (desktop.wheelScrollLines()) desktop.setWheelScrollLines(wheelLinesOf(settings.wheelSpeed));

    if (SetFireTime(report, link, settings.fireTime)) ++result.reportsSent;
    return result;
}

bool ReleaseMouse(DeviceLink& link, FeatureReport& report, DesktopPointer& desktop) {
    const bool sent = WriteHandleOpen(link) && HostExit(report, link);
    if (desktop.pointerSpeed()) desktop.setPointerSpeed(ReleasedPointerSpeed);
    return sent;
}

} // namespace tq580
