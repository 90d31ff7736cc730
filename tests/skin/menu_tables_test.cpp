/*
 * Checks the menu tables and how owner-drawn items look. A menu resource is a tree of entries:
 * OwnerDrawRecords flattens it, PopupItems gives its top-level items with their children, and
 * MenuCommandOf turns a leaf's id into a command or nothing. MenusOfLanguage picks the editor and
 * tray resources for a language, and the two languages' trees are compared for shape and command.
 * MeasureMenuItem and MenuGradientRow give an item's size and a row's colour.
 */
#include "skin/menu_look.h"
#include "skin/menu_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq580 {
namespace {

// Reduces records to their texts so that a whole menu compares in one assertion, and a failure
// prints every text.
std::vector<std::string> Texts(const std::vector<OwnerDrawRecord>& records) {
    std::vector<std::string> texts;
    for (const auto& r : records)
        texts.emplace_back(r.text);
    return texts;
}

// Records come parent first: the nameless root, then each item, with a submenu's children right
// after it. Texts compare byte for byte, so the trailing blank in the first "Down " of each branch
// must stay.
TEST(MenuTables, EnglishContextMenuConvertsDepthFirst) {
    const auto records = OwnerDrawRecords(*MenuResource(kEditorMenuEnglish));
    const std::vector<std::string> expected = {"",
                                               "Add Forward",
                                               "Left Button",
                                               "Down ",
                                               "Up",
                                               "Right Button",
                                               "Down",
                                               "Up",
                                               "Mid Button",
                                               "Down",
                                               "Up",
                                               "Add Backward",
                                               "Left Button",
                                               "Down ",
                                               "Up",
                                               "Right Button",
                                               "Down",
                                               "Up",
                                               "Mid Button",
                                               "Down",
                                               "Up",
                                               "Modify Delay",
                                               "Delete"};
    EXPECT_EQ(Texts(records), expected);
    // Asserted after the text check so that the indexing below stays in range.
    ASSERT_EQ(records.size(), 23u);
    // Record 0 is the root and record 2 is the "Left Button" submenu, and both carry kSubMenuId;
    // record 3 is the first leaf.
    EXPECT_EQ(records[0].id, kSubMenuId);
    EXPECT_EQ(records[2].id, kSubMenuId);
    EXPECT_EQ(records[3].id, 32802);
    EXPECT_EQ(records[21].id, 32780);
    EXPECT_EQ(records[22].id, 32781);
}

TEST(MenuTables, ResourcesOfBothLanguages) {
    // Language 0 picks the Chinese menus; 1 and 7 both pick the English ones.
    EXPECT_EQ(MenusOfLanguage(1).editor, kEditorMenuEnglish);
    EXPECT_EQ(MenusOfLanguage(7).tray, kTrayMenuEnglish);
    EXPECT_EQ(MenusOfLanguage(0).editor, kEditorMenuChinese);
    EXPECT_EQ(MenusOfLanguage(0).tray, kTrayMenuChinese);
    EXPECT_EQ(OwnerDrawRecords(*MenuResource(kEditorMenuChinese)).size(), 23u);
    // The English tray flattens to 3 records, which are the root plus its two items.
    EXPECT_EQ(OwnerDrawRecords(*MenuResource(kTrayMenuEnglish)).size(), 3u);
    // An id with no resource gives no tree, and PopupItems then gives an empty list.
    EXPECT_FALSE(MenuResource(155));
    EXPECT_TRUE(PopupItems(155).empty());

    // PopupItems leaves out the root. editor[1] is the second top-level item; its first child is a
    // submenu whose first child is a leaf.
    const auto tray = PopupItems(kTrayMenuChinese);
    ASSERT_EQ(tray.size(), 2u);
    EXPECT_EQ(tray[0].text, "显示窗口   ");
    EXPECT_EQ(tray[1].text, "关闭驱动");
    const auto editor = PopupItems(kEditorMenuChinese);
    ASSERT_EQ(editor.size(), 4u);
    EXPECT_EQ(editor[0].text, "项前插入    ");
    EXPECT_EQ(editor[1].children[0].children[0].text, "向下  ");
}

// The two languages' menus have the same shape, and items at the same place
// do the same thing.
void ExpectSameCommands(std::span<const MenuEntry> en, std::span<const MenuEntry> cn,
                        const std::string& path) {
    ASSERT_EQ(en.size(), cn.size()) << path;
    for (std::size_t i = 0; i < en.size(); ++i) {
        const std::string where = path + "/" + std::string(en[i].text);
        // Either both entries open a submenu or neither does. Submenus recurse, and the path grows
        // for failure messages.
        ASSERT_EQ(en[i].id == kSubMenuId, cn[i].id == kSubMenuId) << where;
        if (en[i].id == kSubMenuId) {
            ExpectSameCommands(en[i].children, cn[i].children, where);
            continue;
        }
        // A leaf must map to a command, and both languages must map to the same one. The two
        // languages use different ids, each within 32780..32838.
        const auto a = MenuCommandOf(en[i].id);
        ASSERT_TRUE(a) << where;
        EXPECT_EQ(a, MenuCommandOf(cn[i].id)) << where;
        EXPECT_NE(en[i].id, cn[i].id) << where;
        for (const int id : {en[i].id, cn[i].id}) {
            EXPECT_GE(id, 32780) << where;
            EXPECT_LE(id, 32838) << where;
        }
    }
}

TEST(MenuTables, BothLanguagesCommandTheSame) {
    ExpectSameCommands(*MenuResource(kEditorMenuEnglish), *MenuResource(kEditorMenuChinese), "editor");
    ExpectSameCommands(*MenuResource(kTrayMenuEnglish), *MenuResource(kTrayMenuChinese), "tray");
}

TEST(MenuTables, Commands) {
    struct Case {
        std::int32_t id;
        std::optional<MenuCommand> command;
    };
    // Ids from both languages map to the same actions; 32808, 0 and kSubMenuId map to nothing.
    const Case cases[] = {
        {32801, MenuCommand{MenuAction::ShowWindow}},
        {32838, MenuCommand{MenuAction::ExitDriver}},
        {32802, MenuCommand{MenuAction::InsertBefore, 240, 1}},
        {32821, MenuCommand{MenuAction::InsertBefore, 241, 2}},
        {32813, MenuCommand{MenuAction::InsertAfter, 242, 1}},
        {32830, MenuCommand{MenuAction::InsertAfter, 240, 2}},
        {32780, MenuCommand{MenuAction::ModifyDelay}},
        {32836, MenuCommand{MenuAction::DeleteEvent}},
        {32808, std::nullopt},
        {0, std::nullopt},
        {kSubMenuId, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuCommandOf(c.id), c.command) << c.id;
}

// The widths work out to 8 pixels per UTF-16 unit, with a height of 20. "Show Window" is 11 units,
// so 88 pixels. The Chinese text is 4 characters plus 3 blanks, so 56 pixels. A separator (true)
// measures 0 by 1.
TEST(MenuLook, ItemSizes) {
    EXPECT_EQ(MeasureMenuItem("Show Window", false), (MenuItemSize{88, 20}));
    EXPECT_EQ(MeasureMenuItem("Exit Driver", false), (MenuItemSize{88, 20}));
    EXPECT_EQ(MeasureMenuItem("显示窗口   ", false), (MenuItemSize{56, 20}));
    EXPECT_EQ(MeasureMenuItem("", true), (MenuItemSize{0, 1}));
    EXPECT_EQ(MeasureMenuItem("\xF0\x9F\x98\x80", false).width, 16); // outside the BMP: two UTF-16 units
}

TEST(MenuLook, Gradient) {
    // Blue stays 255, and green grows per row by 255 / rows in whole numbers. With 18 rows the
    // step is 14, so row 17 gives 238.
    EXPECT_EQ(MenuGradientRow(0, 18), (Rgb{0, 0, 255}));
    EXPECT_EQ(MenuGradientRow(1, 18), (Rgb{0, 14, 255}));
    EXPECT_EQ(MenuGradientRow(17, 18), (Rgb{0, 238, 255}));
    // One row: the whole step, 255.
    EXPECT_EQ(MenuGradientRow(0, 1), (Rgb{0, 0, 255}));
    // Two rows: step 127.
    EXPECT_EQ(MenuGradientRow(1, 2), (Rgb{0, 127, 255}));
    // Zero rows gives the start colour.
    EXPECT_EQ(MenuGradientRow(3, 0), kMenuGradientStart);
}

} // namespace
} // namespace tq580
