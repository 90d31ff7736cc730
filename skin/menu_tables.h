#pragma once
// The program's two pop-up menus in both languages: the macro editor's
// context menu (menu resources 154 English, 161 Chinese) and the tray menu
// (157 English, 162 Chinese), with their texts exactly as shown (trailing
// blanks widen an item, since its width is counted in characters) and their
// command ids, and what each command does.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tq580 {

inline constexpr std::int32_t kSeparatorId = 0;
inline constexpr std::int32_t kSubMenuId = -1;

// One item of a menu: a command (id > 0), a submenu entry (kSubMenuId, with
// children) or a separator (kSeparatorId).
struct MenuEntry {
    std::string_view text; // UTF-8
    std::int32_t id = kSeparatorId;
    std::span<const MenuEntry> children;
};

inline constexpr int kEditorMenuEnglish = 154;
inline constexpr int kTrayMenuEnglish = 157;
inline constexpr int kEditorMenuChinese = 161;
inline constexpr int kTrayMenuChinese = 162;

// The items of a menu resource: one top-level entry whose submenu is the menu
// that pops up. Nothing for an unknown resource number.
std::optional<std::span<const MenuEntry>> MenuResource(int resource);

// The menu resources of a language (languageFlag 0 Chinese, else English).
struct LanguageMenus {
    int editor;
    int tray;
};
LanguageMenus MenusOfLanguage(std::uint8_t languageFlag);

// The menu that pops up: the first submenu of the resource (empty when the
// resource is unknown).
std::span<const MenuEntry> PopupItems(int resource);

// One converted item, in depth-first order: the item, then its submenu's
// items, then the next item.
struct OwnerDrawRecord {
    std::string_view text;
    std::int32_t id = kSeparatorId;
    friend bool operator==(const OwnerDrawRecord&, const OwnerDrawRecord&) = default;
};
std::vector<OwnerDrawRecord> OwnerDrawRecords(std::span<const MenuEntry> items);

// What a command id does, whichever language's id it is.
enum class MenuAction : std::uint8_t {
    ShowWindow,
    ExitDriver,
    InsertBefore, // a mouse-button event before the focused line
    InsertAfter,  // ... after it
    ModifyDelay,
    DeleteEvent,
};
struct MenuCommand {
    MenuAction action;
    std::uint8_t code = 0; // insert: 240 left, 241 right, 242 middle button
    std::uint8_t kind = 0; // insert: 1 press, 2 release
    friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
};
std::optional<MenuCommand> MenuCommandOf(std::int32_t id);

} // namespace tq580
