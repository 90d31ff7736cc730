#pragma once
// Pushing the settings to the mouse and the desktop, and letting go of the
// mouse. Window thread only.
#include "device/device_link.h"
#include "device/feature_report.h"
#include "ini/profile_strings.h"
#include "ports/desktop_pointer.h"
#include "settings/mouse_settings.h"

#include <filesystem>
#include <functional>
#include <span>

namespace tq580 {

// Asks the window to repaint with the new derived fields; may be empty.
using RepaintCallback = std::function<void()>;

// The pointer speed the desktop gets back when the program lets go.
inline constexpr int ReleasedPointerSpeed = 10;

// The feature reports of one apply: 8 buttons, the wheel, 4 DPI steps, the
// fire time and the lighting.
inline constexpr int kApplyReportCount = static_cast<int>(ButtonCount + 1 + DpiStepCount + 2);

// What an apply achieved; nothing in it stops the apply half-way.
struct [[nodiscard]] ApplyResult {
    FileStatus fileSaved; // [Init] CurConfig, [Config6] and the profile's section written
    int reportsSent = 0;  // feature reports the mouse accepted, of kApplyReportCount
};

// Makes the mouse and the desktop match `settings`, in this order:
//  0. enforceProfileRules (a left click, an enabled active DPI step);
//  1. one atomic rewrite of the settings file holding [Init] CurConfig =
//     settings.currentProfile, the snapshot section [Config6] and the
//     profile's section "Config" + currentProfile, both = the settings being
//     applied (after `alsoWrite`, sections that go into the same rewrite);
//  3. per button 0-7: reportsDpiLevel / cyclesUsbSpeed from its code, then
//     SetButtonFunction, skipped while the write handle is not open (the
//     flags are set either way);
//  4. SetWheelStatus;
//  5. per DPI step 0-3: appliedDpiCode, then SetDpiStep;
//  6. appliedLedStatus, then SetLighting;
//  7. repaint;
//  8. the desktop pointer speed (pointerSpeedOf(dpiSpeed)) and
//  9. the wheel scroll lines (wheelLinesOf(wheelSpeed)), each set only when
//     the desktop's get call succeeds;
// 10. SetFireTime.
// Reports that cannot be sent are lost; the file, the derived fields and the
// desktop are written all the same, and a file that cannot be written does
// not stop the sends.
// `durability`: Atomic where the same apply comes again anyway (start-up,
// resume), Durable where the user asked for it.
ApplyResult ApplySettings(const std::filesystem::path& settingsFile, MouseSettings& settings,
                          DeviceLink& link, FeatureReport& report, DesktopPointer& desktop,
                          const RepaintCallback& repaint, std::span<const ini::SectionEntries> alsoWrite = {},
                          ini::Durability durability = ini::Durability::Durable);

// ApplySettings in two halves, for a push made off the thread that edits the
// record (the start's push runs on the session's own thread):
// PrepareApply makes the record's changes of steps 0, 3, 5 and 6 (the rules
// and the derived fields) where the record is edited; SendPrepared then does
// the rest in the same order, only reading the record (the DPI step once,
// as the player may move it), so views may read it meanwhile.
void PrepareApply(MouseSettings& settings);
ApplyResult SendPrepared(const std::filesystem::path& settingsFile, const MouseSettings& settings,
                         DeviceLink& link, FeatureReport& report, DesktopPointer& desktop,
                         const RepaintCallback& repaint, std::span<const ini::SectionEntries> alsoWrite = {},
                         ini::Durability durability = ini::Durability::Durable);

// Lets go of the mouse: HostExit (skipped while the write handle is not open),
// then the desktop pointer speed back to 10 when the get call succeeds. The
// wheel lines keep the last applied value. Returns whether HostExit was sent.
bool ReleaseMouse(DeviceLink& link, FeatureReport& report, DesktopPointer& desktop);

} // namespace tq580
