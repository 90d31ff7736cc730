// The descriptions of the main window's hot spots on the shipped layouts of
// both languages: names, roles, values and checked states follow the
// settings, the macros and the profile names the page shows.
#include "skin/main_spots.h"
#include "skin/skin_files.h"
#include "skin/spot_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq580 {
namespace {

// Fixture with both shipped layouts, factory settings, profile 2 current and named "Office", and
// one user macro called "Combo".
class SpotDescriptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // TQ580_SOURCE_DIR is pasted before "/data" at compile time, so the test reads the shipped
        // skin from the source tree.
        const auto skin = MakeSkinFolder(TQ580_SOURCE_DIR "/data");
        // The third argument selects the language: 1 loads the English layouts and 0 the Chinese,
        // matching how context() picks a layout with IsEnglish.
        ASSERT_TRUE(LoadAllLayouts(english, skin, 1, {}));
        ASSERT_TRUE(LoadAllLayouts(chinese, skin, 0, {}));
        loadFactoryValues(settings);
        // Profiles are counted from 1 here and names is indexed by that number, while the profile
        // spots start at FirstProfile + 0; profile 2 is therefore spot FirstProfile + 1.
        settings.currentProfile = 2;
        macros.userMacroCount = 1;
        macros.userMacros[0].name = "Combo";
        names[2] = "Office";
    }

    SpotContext context(LanguageFlag language, SkinPage page = SkinPage::Main) const {
        return {IsEnglish(language) ? english : chinese, settings, macros, names, page, language, recording};
    }
    SpotDescription describe(LanguageFlag language, SpotTable table, int index,
                             SkinPage page = SkinPage::Main) const {
        // A missing description records a failure but still returns an empty SpotDescription, so
        // the caller's field checks run and report what differs.
        const auto d = DescribeSpot(context(language, page), {table, index});
        EXPECT_TRUE(d.has_value()) << static_cast<int>(table) << " " << index;
        return d.value_or(SpotDescription{});
    }

    SkinLayout english;
    SkinLayout chinese;
    MouseSettings settings;
    MacroStore macros;
    ProfileNames names;
    bool recording = false;
};

// Each operated spot in both languages: the name a screen reader reads, the
// role that says how it is operated, and its value and state now.
TEST_F(SpotDescriptionTest, NamesRolesAndValuesInBothLanguages) {
    struct Case {
        SpotTable table;
        int index;
        LanguageFlag language;
        std::string name;
        SpotRole role;
        std::string value;
        bool checked;
    };
    using enum SpotRole;
    // The DPI grid holds 12 spots per step: FirstDpiGrid + 12*s + c is step s+1 at column c, so +4
    // is step 1 at column 4 and +12+0 is step 2 at column 0.
    const Case cases[] = {
        // Factory functions: button 4 is DPI Up, button 8 the fire key.
        {SpotTable::Main, main_spot::FirstButton + 3, 1, "Button 4", PopupButton, "DPI Up", false},
        {SpotTable::Main, main_spot::FirstButton + 3, 0, "按键 4", PopupButton, "DPI 加", false},
        {SpotTable::Main, main_spot::FirstButton + 7, 1, "Button 8", PopupButton, "Fire Key", false},
        {SpotTable::Main, main_spot::FirstButton + 0, 0, "按键 1", PopupButton, "左键", false},
        // The current profile (2) is checked and carries its name.
        {SpotTable::Main, main_spot::FirstProfile + 1, 1, "Profile 2 · Office", RadioButton, "Office", true},
        {SpotTable::Main, main_spot::FirstProfile + 1, 0, "配置 2 · Office", RadioButton, "Office", true},
        {SpotTable::Main, main_spot::FirstProfile + 0, 1, "Profile 1", RadioButton, "", false},
        {SpotTable::Main, main_spot::Apply, 1, "Apply", PushButton, "", false},
        {SpotTable::Main, main_spot::Apply, 0, "应用", PushButton, "", false},
        {SpotTable::Main, main_spot::SaveProfile, 1, "Save profile", PushButton, "", false},
        {SpotTable::Main, main_spot::HideToTray, 0, "隐藏到托盘", PushButton, "", false},
        {SpotTable::Main, main_spot::ImportSettings, 1, "Import settings", PushButton, "", false},
        {SpotTable::Main, main_spot::ExportSettings, 0, "导出设置", PushButton, "", false},
        {SpotTable::Main, main_spot::FactoryReset, 1, "Reset all profiles", PushButton, "", false},
        {SpotTable::Main, main_spot::Minimise, 1, "Minimise", PushButton, "", false},
        {SpotTable::Main, main_spot::Close, 0, "关闭", PushButton, "", false},
        {SpotTable::Main, main_spot::MainTab, 1, "Main page", PageTab, "", true},
        {SpotTable::Main, main_spot::ColorTab, 0, "灯光设置", PageTab, "", false},
        {SpotTable::Main, main_spot::English, 1, "English", RadioButton, "", true},
        {SpotTable::Main, main_spot::Chinese, 1, "Chinese (中文)", RadioButton, "", false},
        {SpotTable::Main, main_spot::Chinese, 0, "中文", RadioButton, "", true},
        // Factory DPI steps 1000, 1600, 2400, 4000; step 1 active.
        {SpotTable::Main, main_spot::FirstDpiActive + 0, 1, "Active DPI step 1", RadioButton, "1000 DPI",
         true},
        {SpotTable::Main, main_spot::FirstDpiActive + 1, 0, "当前 DPI 档位 2", RadioButton, "1600 DPI",
         false},
        {SpotTable::Main, main_spot::FirstDpiEnable + 3, 1, "DPI step 4 on", CheckBox, "4000 DPI", true},
        {SpotTable::Main, main_spot::FirstDpiGrid + 4, 1, "DPI step 1 at 1000 DPI", RadioButton, "1000 DPI",
         true},
        {SpotTable::Main, main_spot::FirstDpiGrid + 12 + 0, 0, "DPI 档位 2 设为 200 DPI", RadioButton,
         "200 DPI", false},
        {SpotTable::Main, main_spot::WheelOff, 1, "Scroll wheel standard", RadioButton, "", true},
        {SpotTable::Main, main_spot::WheelOn, 0, "滚轮方向反向", RadioButton, "", false},
        {SpotTable::Advanced, advanced_spot::ImportMacros, 1, "Import macros", PushButton, "", false},
        {SpotTable::Advanced, advanced_spot::Record, 0, "录制宏", ToggleButton, "", false},
        {SpotTable::Advanced, advanced_spot::MacroMode, 1, "Repeat while held", CheckBox, "", false},
        {SpotTable::Advanced, advanced_spot::FireTimeBar, 1, "Fire interval", Slider, "50 ms", false},
        {SpotTable::Advanced, advanced_spot::FireTimeUp, 0, "增加连发间隔", PushButton, "", false},
        // Factory pointer speed step 5 (index), scroll 3 lines (index 2).
        {SpotTable::Advanced, advanced_spot::FirstPointerSpeed + 5, 1, "Pointer speed 6", RadioButton, "",
         true},
        {SpotTable::Advanced, advanced_spot::FirstWheelSpeed + 2, 0, "每格滚动 3 行", RadioButton, "", true},
        {SpotTable::Color, 0, 1, "Lighting slow blink", RadioButton, "", true},
        {SpotTable::Color, 3, 0, "灯光关闭", RadioButton, "", false},
    };
    // Each case is checked in the language it names, and the label carries table, index and
    // language for a failure.
    for (const auto& c : cases) {
        const SpotDescription d = describe(c.language, c.table, c.index);
        const std::string where = std::to_string(static_cast<int>(c.table)) + "/" + std::to_string(c.index) +
                                  (IsEnglish(c.language) ? " en" : " zh");
        EXPECT_EQ(d.name, c.name) << where;
        EXPECT_EQ(d.role, c.role) << where;
        EXPECT_EQ(d.value, c.value) << where;
        EXPECT_EQ(d.checked, c.checked) << where;
        // The expected checkability follows from the role alone: radio buttons, check boxes, page
        // tabs and toggle buttons are checkable, and the other roles are not.
        EXPECT_EQ(d.checkable,
                  c.role == RadioButton || c.role == CheckBox || c.role == PageTab || c.role == ToggleButton)
            << where;
    }
}

// Captions, read-outs, the mouse pictures and unused entries are nothing a
// user operates; neither is an index outside a table.
TEST_F(SpotDescriptionTest, SpotsNobodyOperatesHaveNoDescription) {
    // Mixes spots that exist but are not operated (captions, read-outs, previews) with indices
    // outside their tables (-1, 124, NoHotSpot), which all must give nothing.
    const SpotRef none[] = {
        {SpotTable::Main, 1},         {SpotTable::Main, main_spot::LastCommon},
        {SpotTable::Main, 20},        {SpotTable::Main, 24},
        {SpotTable::Main, 33},        {SpotTable::Main, 50},
        {SpotTable::Main, 114},       {SpotTable::Main, main_spot::FirstButtonCompanion},
        {SpotTable::Main, -1},        {SpotTable::Main, 124},
        {SpotTable::Main, NoHotSpot}, {SpotTable::Advanced, advanced_spot::FireTimeReadout},
        {SpotTable::Advanced, 28},    {SpotTable::Advanced, 38},
        {SpotTable::Color, 4},        {SpotTable::Color, color_spot::Preview},
        {SpotTable::Color, -1},
    };
    for (const auto& spot : none)
        EXPECT_FALSE(DescribeSpot(context(1), spot)) << static_cast<int>(spot.table) << " " << spot.index;
}

// Every button field names the function its popup would show: the skin's
// function name, or the user macro's own name for a macro code.
TEST_F(SpotDescriptionTest, ButtonFieldsFollowTheAssignedFunction) {
    struct Case {
        ButtonFunctionCode code;
        LanguageFlag language;
        std::string value;
    };
    const Case cases[] = {
        {2, 1, "Right Click"}, {2, 0, "右键"},  {24, 1, "Volume Up"}, {41, 1, "Combo"},
        {41, 0, "Combo"},      {31, 1, "Copy"}, {6, 1, "DPI Cycle"},
    };
    for (const auto& c : cases) {
        // Slot 5 is button 6's field, FirstButton + 5; code 41 shows the macro's own name "Combo"
        // in both languages, while the other codes take the skin's function names.
        settings.buttonFunction[5] = c.code;
        const SpotDescription d = describe(c.language, SpotTable::Main, main_spot::FirstButton + 5);
        EXPECT_EQ(d.value, c.value) << c.code;
    }
}

// The state parts follow the record: the chosen DPI column, the active step,
// the page shown, the recording, the lighting mode; out-of-range stored
// values are described as they are drawn.
TEST_F(SpotDescriptionTest, CheckedStatesFollowTheSettings) {
    // dpiSet[2] = 11 picks column 11 in step 3's row, so FirstDpiGrid + 2*12 + 11 is checked and
    // its DPI becomes step 3's value; dpiLevel 2 makes step 3 active, and dpiSetEnabled[0] = 0
    // unchecks step 1.
    settings.dpiSet[2] = 11;
    settings.dpiLevel = 2;
    settings.dpiSetEnabled[0] = 0;
    settings.wheelStatus = 1;
    settings.ledStatus = 9; // a hand-edited file: drawn as mode 3
    settings.dpiSpeed = 14; // drawn as step 9
    settings.macroMode = 1;
    settings.fireTime = 120;
    recording = true;
    macros.userMacros[0].looping = 1;

    // Reads only the checked flag of the English description, on the main page unless another page
    // is given.
    const auto checked = [&](SpotTable table, int index, SkinPage page = SkinPage::Main) {
        return describe(1, table, index, page).checked;
    };
    EXPECT_TRUE(checked(SpotTable::Main, main_spot::FirstDpiGrid + 2 * 12 + 11));
    EXPECT_FALSE(checked(SpotTable::Main, main_spot::FirstDpiGrid + 2 * 12 + 8));
    EXPECT_EQ(describe(1, SpotTable::Main, main_spot::FirstDpiActive + 2).value, "4800 DPI");
    EXPECT_TRUE(checked(SpotTable::Main, main_spot::FirstDpiActive + 2));
    EXPECT_FALSE(checked(SpotTable::Main, main_spot::FirstDpiActive + 0));
    EXPECT_FALSE(checked(SpotTable::Main, main_spot::FirstDpiEnable + 0));
    EXPECT_TRUE(checked(SpotTable::Main, main_spot::WheelOn));
    EXPECT_FALSE(checked(SpotTable::Main, main_spot::WheelOff));
    EXPECT_TRUE(checked(SpotTable::Color, 3));
    EXPECT_FALSE(checked(SpotTable::Color, 0));
    EXPECT_TRUE(checked(SpotTable::Advanced, advanced_spot::FirstPointerSpeed + 9));
    EXPECT_TRUE(checked(SpotTable::Advanced, advanced_spot::MacroMode));
    EXPECT_TRUE(checked(SpotTable::Advanced, advanced_spot::Record));
    EXPECT_TRUE(checked(SpotTable::Advanced, advanced_spot::Looping));
    // The tabs follow the page passed in the context, so on the advanced page only AdvancedTab is
    // checked.
    EXPECT_TRUE(checked(SpotTable::Main, main_spot::AdvancedTab, SkinPage::Advanced));
    EXPECT_FALSE(checked(SpotTable::Main, main_spot::MainTab, SkinPage::Advanced));

    const SpotDescription bar = describe(0, SpotTable::Advanced, advanced_spot::FireTimeBar);
    EXPECT_EQ(bar.value, "120 ms");
    ASSERT_TRUE(bar.range);
    // The slider's range carries the stored 120 ms together with the 0 and 300 ms ends.
    EXPECT_EQ(*bar.range, (SpotRange{120, 0, 300, 1}));

    // The loop box follows the macro selected, not the first one.
    macros.currentMacro = 1;
    EXPECT_FALSE(checked(SpotTable::Advanced, advanced_spot::Looping));
    macros.currentMacro = -1;
    EXPECT_FALSE(checked(SpotTable::Advanced, advanced_spot::Looping));
}

// A name with markup or a line break is the user's text: it stays as written
// (the views escape it where it goes), and a profile without a name is called
// by its number alone.
TEST_F(SpotDescriptionTest, ProfileNamesAreKeptAsWritten) {
    // names is indexed by profile number, so names[4] is shown on spot FirstProfile + 3, markup
    // and all.
    names[4] = "<b>Raid</b>";
    EXPECT_EQ(describe(1, SpotTable::Main, main_spot::FirstProfile + 3).name, "Profile 4 · <b>Raid</b>");
    // With the name cleared, both the suffix after the number and the value disappear.
    names[2].clear();
    EXPECT_EQ(describe(0, SpotTable::Main, main_spot::FirstProfile + 1).name, "配置 2");
    EXPECT_EQ(describe(0, SpotTable::Main, main_spot::FirstProfile + 1).value, "");
}

// The popup rows are read as the popups draw them; headings open a group.
TEST_F(SpotDescriptionTest, PopupRowsAreMenuItems) {
    const std::vector<std::string> macroNames = {"Combo"};
    // The expected valid rows are 1 to 10: row 0 and row 11 give nothing, and rows 7 and 10 are
    // headings that open submenus.
    const auto row = [&](int r) { return DescribeMenuRow(english.functionNames, r); };
    ASSERT_TRUE(row(1));
    EXPECT_EQ(row(1)->name, "Left Click");
    EXPECT_EQ(row(1)->role, SpotRole::MenuItem);
    EXPECT_EQ(row(6)->role, SpotRole::MenuItem);
    ASSERT_TRUE(row(7));
    EXPECT_EQ(row(7)->name, "Mouse Functions");
    EXPECT_EQ(row(7)->role, SpotRole::SubMenu);
    EXPECT_EQ(DescribeMenuRow(chinese.functionNames, 10)->role, SpotRole::SubMenu);
    EXPECT_FALSE(row(0));
    EXPECT_FALSE(row(11));

    const auto mouse = GroupOfHeading(7, 1);
    ASSERT_TRUE(mouse);
    const auto up = DescribeSubMenuRow(*mouse, 5, english.functionNames, macroNames);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->name, "DPI Up");
    EXPECT_EQ(up->role, SpotRole::MenuItem);
    // The group's rows count from 1, so rows + 1 lies past the last row and gives nothing.
    EXPECT_FALSE(DescribeSubMenuRow(*mouse, mouse->rows + 1, english.functionNames, macroNames));
    // The user macro group takes its rows from macroNames, so with one name only row 1 exists.
    const auto user = GroupOfHeading(9, 1);
    ASSERT_TRUE(user);
    EXPECT_EQ(DescribeSubMenuRow(*user, 1, english.functionNames, macroNames)->name, "Combo");
    EXPECT_FALSE(DescribeSubMenuRow(*user, 2, english.functionNames, macroNames));
}

TEST_F(SpotDescriptionTest, WarningChoicesAndMessage) {
    struct Case {
        const SkinLayout& layout;
        int index;
        std::string name;
        SpotRole role;
    };
    // Indices 0 and 1 are the dialog's two buttons and 2 its message; the Chinese case compares
    // against the layout's own label.
    const Case cases[] = {
        {english, 0, "Continue", SpotRole::PushButton},
        {english, 1, "Cancel", SpotRole::PushButton},
        {english, 2, "No other button keeps the left click. Continue?", SpotRole::StaticText},
        {chinese, 1, chinese.warningSpots[1].label, SpotRole::PushButton},
    };
    for (const auto& c : cases) {
        const auto d = DescribeWarningSpot(c.layout.warningSpots, c.index);
        ASSERT_TRUE(d) << c.index;
        EXPECT_EQ(d->name, c.name);
        EXPECT_EQ(d->role, c.role);
    }
    // Guards the Chinese case above so that it cannot pass by comparing two empty labels.
    EXPECT_FALSE(chinese.warningSpots[1].label.empty());
    // Indices past the end, negative indices and an empty spot list all give nothing.
    EXPECT_FALSE(DescribeWarningSpot(english.warningSpots, 3));
    EXPECT_FALSE(DescribeWarningSpot(english.warningSpots, -1));
    EXPECT_FALSE(DescribeWarningSpot({}, 0));
}

} // namespace
} // namespace tq580
