#pragma once
// Operations on whole sets of settings: selecting and saving a profile,
// reverting unapplied edits, export and import, and the factory reset.
// Window thread only. Profile n (1-5) is section [Confign] of the settings
// file; [Config6] is the snapshot of the last apply; an exported file holds
// one set in [Config7]. None of these sends anything to the mouse except the
// factory reset, which ends with an apply.
#include "ini/messages.h"
#include "macros/macro_store.h"
#include "settings/apply.h"
#include "settings/mouse_settings.h"
#include "settings/settings_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tq580 {

// currentProfile = profile, its section loaded into the persisted fields,
// repaint. A profile without a section takes its factory values as
// LoadStartProfile does (`languageFlag` picks the factory section). [Init]
// CurConfig is not written: the choice reaches the file and the mouse with
// the next apply. A profile outside 1-5 changes nothing and gives false.
bool SelectProfile(const std::filesystem::path& settingsFile, MouseSettings& settings, std::int32_t profile,
                   std::uint8_t languageFlag, const RepaintCallback& repaint);

// The profile a start loads (the window, tq580ctl): [Init] CurConfig when it
// names 1-5, else profile 1, so a file without a valid CurConfig neither
// loads nor later writes a [Config0]. currentProfile = that profile, and its
// section is loaded (LoadProfileOrFactory: a key or section the file lacks
// takes its factory value as the reset gives it), so no button goes to the
// mouse without its function. Nothing is written: the choice reaches the file with the next
// apply. Returns the profile.
std::int32_t LoadStartProfile(const ini::IniDocument& settingsFile, MouseSettings& settings,
                              std::uint8_t languageFlag);

// Saves the persisted fields into the current profile's section, then
// repaints. The result says why a write failed.
FileStatus SaveCurrentProfile(const std::filesystem::path& settingsFile, const MouseSettings& settings,
                              const RepaintCallback& repaint);

// Discards unapplied edits (on hiding to the tray): DPI_LEVEL of the snapshot
// takes the current dpiLevel when it is an enabled step of the snapshot (the
// mouse may have changed it since the apply), then the snapshot is loaded and
// the profile of the last apply ([Init] CurConfig) is selected again. Without
// a snapshot in the file (no apply has written one) the settings in memory are
// kept and nothing is written. A DPI step that could not be written is kept
// in memory all the same (the mouse runs it).
struct [[nodiscard]] RevertResult {
    bool reverted = false;   // false: no snapshot; nothing changed
    FileStatus dpiLevelKept; // the write of the mouse's DPI step into the snapshot
    explicit operator bool() const { return reverted; }
};
RevertResult RevertToApplied(const std::filesystem::path& settingsFile, MouseSettings& settings);

// Loads [Config7] of a chosen file into the persisted fields and repaints;
// nothing is sent or saved. A file without [Config7] loads every field as 0,
// like any missing key, and gives WrongContent. A file that cannot be read
// (missing, a folder, a device, a pipe, too large) changes nothing.
FileStatus ImportSettings(const std::filesystem::path& file, MouseSettings& settings,
                          const RepaintCallback& repaint);

// Writes the persisted fields into [Config7] of a chosen file (created when
// missing; every other line of an existing file stays as it was), then
// repaints. A file that is not text (it holds NUL bytes and no UTF-16 mark:
// WrongContent) or cannot be written is left untouched.
FileStatus ExportSettings(const std::filesystem::path& file, const MouseSettings& settings,
                          const RepaintCallback& repaint);

// What the factory reset works on besides the settings record.
struct FactoryResetFiles {
    std::filesystem::path settingsFile;     // holds the factory sections [CfgResetN]
    std::filesystem::path defaultMacroFile; // skins/INI_EN/defMacro.dat or INI_CN by language
    std::filesystem::path userMacroFile;    // Macro_EN.dat or Macro_CN.dat by language
    std::uint8_t languageFlag = 0;          // 1: profile 5 resets from [CfgReset_EN5]
};

struct [[nodiscard]] FactoryResetResult {
    FileStatus profilesSaved; // [Config1]-[Config5] written (in the apply's one rewrite)
    FileStatus macrosReset;   // defaults loaded and saved to the user macro file
    ApplyResult applied;
};

// What the factory reset changes, besides the files.
struct FactoryResetState {
    MouseSettings& settings;
    MacroStore& macros;
    DeviceLink& link;
    FeatureReport& report;
    DesktopPointer& desktop;
};

// What the factory reset tells its caller; each may be empty.
struct FactoryResetHooks {
    MessageSink sink;                    // "找不到配置文件" for a missing default macro file
    std::function<void()> refreshMacros; // after the user macros were replaced, before they are saved
    RepaintCallback repaint;             // as ApplySettings
};

// The factory reset, in this order:
//  1. profile 1 takes the factory values (macroMode is kept);
//  2. profiles 5, 4, 3, 2 take their factory sections. A key or a factory
//     section that is missing takes the factory value of profile 1 instead of
//     0: an all-zero profile would leave the mouse without a left click;
//  3. the persisted fields take the current profile's new values (profile 1,
//     which becomes the current one, when none of 1-5 is selected);
//  4. the user macros are loaded from the default macro file and
//     refreshMacros runs. A missing default file sends "找不到配置文件" to the
//     sink and leaves the user's macros, in memory and on disk, as they were;
//  5. ApplySettings, whose one rewrite of the settings file also holds
//     [Config1]-[Config5] (their factory names in the interface language
//     too) and, when the macros are reset too, [Init]
//     PendingMacroReset=1: a reset cut short leaves the old profiles or the
//     new ones, never a mix. When that rewrite fails the user's macros are
//     put back in memory (refreshMacros runs again) and nothing else is written;
//  6. the macros are saved into the user macro file in one rewrite, then
//     PendingMacroReset=0 is written.
// A reset cut short between 5 and 6 is finished by FinishFactoryReset.
FactoryResetResult ResetAllProfiles(const FactoryResetFiles& files, const FactoryResetState& state,
                                    const FactoryResetHooks& hooks = {});

// Where the settings file marks a factory reset whose macros are still due.
inline constexpr std::string_view kPendingResetSection = "Init";
inline constexpr std::string_view kPendingResetKey = "PendingMacroReset";

// At start, before the user macros are loaded: when the settings file says a
// factory reset's macros are still due, loads them from the default macro
// file, saves them and clears the mark; true when it did. Keeps the mark when
// they cannot be saved (the next start tries again).
bool FinishFactoryReset(const FactoryResetFiles& files, MacroStore& macros, const MessageSink& sink);

} // namespace tq580
