/*
 * Holds the two pop-up menus in both languages as static constexpr trees of MenuEntry, and maps
 * command ids to actions. MenuResource picks a tree by resource number, PopupItems steps into its
 * top-level entry, and OwnerDrawRecords flattens a list depth-first for drawing. Each command has
 * one id per language, and kCommands pairs the two so that MenuCommandOf gives the same action for
 * either.
 */
#include "skin/menu_tables.h"

#include "common/language.h"
#include "device/input_event.h"

#include <array>

namespace tq580 {
namespace {

// A command leaf with no children.
constexpr MenuEntry Command(std::string_view text, std::int32_t id) {
    return {text, id, {}};
}
// A submenu entry marked by kSubMenuId; children must be a static array so that the span stays
// valid.
constexpr MenuEntry SubMenu(std::string_view text, std::span<const MenuEntry> children) {
    return {text, kSubMenuId, children};
}

// The top-level entries of the resources hold the menu that pops up; their
// own text is never shown.
constexpr std::string_view kTopLevel = "";

// --- 154: the editor's context menu, English ------------------------------
constexpr std::array kEnForwardLeft = {Command("Down ", 32802), Command("Up", 32803)};
// In each button's submenu Down comes before Up; kCommands maps Down to a press and Up to a
// release of that button.
constexpr std::array kEnForwardRight = {Command("Down", 32804), Command("Up", 32805)};
constexpr std::array kEnForwardMid = {Command("Down", 32806), Command("Up", 32807)};
constexpr std::array kEnBackwardLeft = {Command("Down ", 32809), Command("Up", 32810)};
constexpr std::array kEnBackwardRight = {Command("Down", 32811), Command("Up", 32812)};
constexpr std::array kEnBackwardMid = {Command("Down", 32813), Command("Up", 32814)};
// Forward ids map to InsertBefore and Backward ids map to InsertAfter.
constexpr std::array kEnForward = {SubMenu("Left Button", kEnForwardLeft),
                                   SubMenu("Right Button", kEnForwardRight),
                                   SubMenu("Mid Button", kEnForwardMid)};
constexpr std::array kEnBackward = {SubMenu("Left Button", kEnBackwardLeft),
                                    SubMenu("Right Button", kEnBackwardRight),
                                    SubMenu("Mid Button", kEnBackwardMid)};
constexpr std::array kEnEditorPopup = {SubMenu("Add Forward", kEnForward),
                                       SubMenu("Add Backward", kEnBackward), Command("Modify Delay", 32780),
                                       Command("Delete", 32781)};
// The resource's only top-level entry; its children are the menu that pops up.
constexpr std::array kEnEditor = {SubMenu(kTopLevel, kEnEditorPopup)};

// --- 161: the editor's context menu, Chinese ------------------------------
constexpr std::array kCnForwardLeft = {Command("向下    ", 32817), Command("向上", 32818)};
// Same shape as the English menu, but with its own ids. The blanks after some texts are part of
// the text and widen the item: four blanks add 32 pixels.
constexpr std::array kCnForwardRight = {Command("向下    ", 32820), Command("向上", 32821)};
constexpr std::array kCnForwardMid = {Command("向下    ", 32823), Command("向上", 32824)};
constexpr std::array kCnBackwardLeft = {Command("向下  ", 32829), Command("向上", 32830)};
constexpr std::array kCnBackwardRight = {Command("向下   ", 32831), Command("向上", 32832)};
constexpr std::array kCnBackwardMid = {Command("向下   ", 32833), Command("向上", 32834)};
constexpr std::array kCnForward = {SubMenu("左键    ", kCnForwardLeft), SubMenu("右键", kCnForwardRight),
                                   SubMenu("中键", kCnForwardMid)};
constexpr std::array kCnBackward = {SubMenu("左键   ", kCnBackwardLeft), SubMenu("右键   ", kCnBackwardRight),
                                    SubMenu("中键   ", kCnBackwardMid)};
constexpr std::array kCnEditorPopup = {SubMenu("项前插入    ", kCnForward), SubMenu("项后插入", kCnBackward),
                                       Command("修改延迟", 32835), Command("删除", 32836)};
constexpr std::array kCnEditor = {SubMenu(kTopLevel, kCnEditorPopup)};

// --- 157 and 162: the tray menu ------------------------------------------
constexpr std::array kEnTrayPopup = {Command("Show Window", 32801), Command("Exit Driver", 32800)};
// Each tray menu has two commands and no submenu, wrapped in a top-level entry like the editor's.
constexpr std::array kEnTray = {SubMenu(kTopLevel, kEnTrayPopup)};
constexpr std::array kCnTrayPopup = {Command("显示窗口   ", 32837), Command("关闭驱动", 32838)};
constexpr std::array kCnTray = {SubMenu(kTopLevel, kCnTrayPopup)};

// One command in both languages: the English id, the Chinese id and the action both stand for.
struct CommandRow {
    std::int32_t english;
    std::int32_t chinese;
    MenuCommand command;
};
// Searched linearly. An id found in either column yields its row's command; submenu and separator
// ids appear in neither and yield nothing.
constexpr std::array kCommands = {
    CommandRow{32801, 32837, {MenuAction::ShowWindow}},
    CommandRow{32800, 32838, {MenuAction::ExitDriver}},
    CommandRow{32802, 32817, {MenuAction::InsertBefore, kLeftButtonCode, kPress}},
    CommandRow{32803, 32818, {MenuAction::InsertBefore, kLeftButtonCode, kRelease}},
    CommandRow{32804, 32820, {MenuAction::InsertBefore, kRightButtonCode, kPress}},
    CommandRow{32805, 32821, {MenuAction::InsertBefore, kRightButtonCode, kRelease}},
    CommandRow{32806, 32823, {MenuAction::InsertBefore, kMiddleButtonCode, kPress}},
    CommandRow{32807, 32824, {MenuAction::InsertBefore, kMiddleButtonCode, kRelease}},
    CommandRow{32809, 32829, {MenuAction::InsertAfter, kLeftButtonCode, kPress}},
    CommandRow{32810, 32830, {MenuAction::InsertAfter, kLeftButtonCode, kRelease}},
    CommandRow{32811, 32831, {MenuAction::InsertAfter, kRightButtonCode, kPress}},
    CommandRow{32812, 32832, {MenuAction::InsertAfter, kRightButtonCode, kRelease}},
    CommandRow{32813, 32833, {MenuAction::InsertAfter, kMiddleButtonCode, kPress}},
    CommandRow{32814, 32834, {MenuAction::InsertAfter, kMiddleButtonCode, kRelease}},
    CommandRow{32780, 32835, {MenuAction::ModifyDelay}},
    CommandRow{32781, 32836, {MenuAction::DeleteEvent}},
};

// Records each item before recursing into it, so a submenu's record precedes its children's;
// commands and separators are recorded without descending.
void Flatten(std::span<const MenuEntry> items, std::vector<OwnerDrawRecord>& out) {
    for (const MenuEntry& item : items) {
        out.push_back({item.text, item.id});
        if (item.id == kSubMenuId) Flatten(item.children, out);
    }
}

} // namespace

// The spans point at static arrays and stay valid for the whole run of the program.
std::optional<std::span<const MenuEntry>> MenuResource(int resource) {
    switch (resource) {
    case kEditorMenuEnglish:
        return kEnEditor;
    case kTrayMenuEnglish:
        return kEnTray;
    case kEditorMenuChinese:
        return kCnEditor;
    case kTrayMenuChinese:
        return kCnTray;
    default:
        return std::nullopt;
    }
}

LanguageMenus MenusOfLanguage(std::uint8_t languageFlag) {
    // Only a flag that IsEnglish rejects selects the Chinese pair.
    if (IsEnglish(languageFlag)) return {kEditorMenuEnglish, kTrayMenuEnglish};
    return {kEditorMenuChinese, kTrayMenuChinese};
}

// Returns the first submenu entry's children, skipping the top-level entry itself, so callers get
// only the items that pop up.
std::span<const MenuEntry> PopupItems(int resource) {
    const auto items = MenuResource(resource);
    if (!items) return {};
    for (const MenuEntry& item : *items) {
        if (item.id == kSubMenuId) return item.children;
    }
    return {};
}

// For PopupItems(154) this gives 22 records: each Add entry with its three button submenus and
// their two commands (10 apiece), then Modify Delay and Delete.
std::vector<OwnerDrawRecord> OwnerDrawRecords(std::span<const MenuEntry> items) {
    std::vector<OwnerDrawRecord> records;
    Flatten(items, records);
    return records;
}

// Returns the same command for an English id and its Chinese partner, for example 32801 and 32837.
std::optional<MenuCommand> MenuCommandOf(std::int32_t id) {
    for (const CommandRow& row : kCommands) {
        if (row.english == id || row.chinese == id) return row.command;
    }
    return std::nullopt;
}

} // namespace tq580
