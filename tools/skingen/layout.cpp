/*
 * Builds the hot-spot tables for each skin page (main, advanced, colour, warning), together with
 * the function names, child controls and card rectangles, into one Layout. Build first makes blank
 * tables of fixed sizes, then page builders fill chosen indices through Set; any index not set
 * keeps the name "unused". The common bar and the main page both write into the main table, so
 * their indices must not overlap. SkinLayoutTable builds the Layout once in a function-local
 * static, and every caller shares that const object.
 */
#include "tools/skingen/layout.h"

#include "model/names.h"

#include <string>

namespace tq580::skingen {
namespace {

// Rectangles of pieces that are copied between pictures start and end on even
// pixels (JPEG keeps colour at half resolution, in 2 x 2 blocks) and, where the
// design allows, on 16-pixel blocks; their art keeps a margin of background
// inside the rectangle so no colour edge lies on the seam.

void Set(std::vector<Spot>& table, int index, std::string name, Rect rect, std::string en, std::string cn,
         Art art, int param = 0) {
    // at() throws std::out_of_range for an index at or past the size passed to Blank, so a spot
    // numbered beyond its page's table fails rather than writing past it.
    Spot& s = table.at(static_cast<std::size_t>(index));
    s.index = index;
    s.name = std::move(name);
    s.rect = rect;
    s.en = std::move(en);
    s.cn = std::move(cn);
    s.art = art;
    s.param = param;
}

// Each spot gets its position as its index and the name "unused", so unset slots stay in order and
// easy to spot.
std::vector<Spot> Blank(int count) {
    std::vector<Spot> table(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        table[static_cast<std::size_t>(i)].index = i;
        table[static_cast<std::size_t>(i)].name = "unused";
    }
    return table;
}

// Button b (0-7) of the drawn mouse on the main page. The drawing in art.cpp
// fits each part inside its rectangle.
constexpr Rect kMouseParts[8] = {
    {328, 136, 64, 112}, // 0: left button
    {408, 136, 64, 112}, // 1: right button
    {392, 152, 16, 56},  // 2: wheel
    {384, 256, 32, 24},  // 3: upper button behind the wheel
    {384, 288, 32, 24},  // 4: lower button behind the wheel
    {304, 240, 24, 32},  // 5: front side button
    {304, 280, 24, 32},  // 6: rear side button
    {304, 200, 24, 32},  // 7: fire button on the left flank
};

// Function field of button b: which side of the mouse and which row.
struct FieldPlace {
    // Selects kFieldLeftX when true and kFieldRightX when false.
    bool left;
    // The vertical slot: y = kFieldTop + kFieldPitch * row.
    int row;
};
// Each side-and-row pair is used once: left rows 0, 2, 3, 1 and right rows 0, 1, 2, 3. Button 8
// (index 7) is {true, 1}, the left column's second row.
constexpr FieldPlace kFieldPlaces[8] = {{true, 0},  {false, 0}, {false, 1}, {false, 2},
                                        {false, 3}, {true, 2},  {true, 3},  {true, 1}};

constexpr int kFieldWidth = 208;
constexpr int kFieldHeight = 32;
constexpr int kFieldLeftX = 48;
constexpr int kFieldRightX = 544;
constexpr int kFieldTop = 160;
constexpr int kFieldPitch = 48;

constexpr int kDpiRowTop = 432; // row s spans kDpiRowTop + 32 s .. + 32
constexpr int kDpiRowPitch = 32;
constexpr int kDpiGridX = 232;
// Twelve cells of 28 px run from x = 232 to 568.
constexpr int kDpiCellWidth = 28;
constexpr int kDpiCellHeight = 16;

// Used for both languages, since the profile labels are plain digits.
const char* const kLabelEnProfile[5] = {"1", "2", "3", "4", "5"};

// Fills main-table indices 0 to 18; the page builder starts at 20.
void BuildCommonBar(std::vector<Spot>& m) {
    Set(m, 0, "save profile", {432, 592, 96, 32}, "Save", "保存", Art::Button);
    Set(m, 1, "profile caption", {432, 64, 96, 48}, "Profile", "配置", Art::Caption);
    Set(m, 2, "hide to tray", {544, 592, 96, 32}, "Hide", "隐藏", Art::Button);
    Set(m, 3, "apply", {656, 592, 112, 32}, "Apply", "应用", Art::AccentButton);
    // Profile p sits at x = 528 + 48p, so profile 5 spans 720 to 768.
    for (int p = 0; p < 5; ++p)
        Set(m, 4 + p, "profile " + std::to_string(p + 1), {528 + 48 * p, 64, 48, 48}, kLabelEnProfile[p],
            kLabelEnProfile[p], Art::Profile);
    Set(m, 9, "main page tab", {32, 64, 128, 48}, "Main", "基本设置", Art::Tab);
    Set(m, 10, "advanced page tab", {160, 64, 128, 48}, "Advanced", "高级设置", Art::Tab);
    Set(m, 11, "lighting page tab", {288, 64, 128, 48}, "Lighting", "灯光设置", Art::Tab);
    Set(m, 12, "minimise", {688, 16, 32, 32}, "", "", Art::Minimise);
    Set(m, 13, "close", {736, 16, 32, 32}, "", "", Art::Close);
    Set(m, 14, "import settings", {32, 592, 96, 32}, "Import", "导入", Art::Button);
    Set(m, 15, "export settings", {144, 592, 96, 32}, "Export", "导出", Art::Button);
    Set(m, 16, "factory reset", {256, 592, 112, 32}, "Reset All", "恢复出厂", Art::Button);
    Set(m, 17, "chinese", {560, 16, 48, 32}, "中文", "中文", Art::Language);
    Set(m, 18, "english", {608, 16, 64, 32}, "English", "English", Art::Language);
}

void BuildMainPage(std::vector<Spot>& m) {
    Set(m, 20, "buttons caption", {48, 128, 208, 24}, "Button Assignment", "按键功能设置", Art::Caption);
    Set(m, 23, "buttons hint", {544, 128, 208, 24}, "Click a field to change", "点击选择按键功能",
        Art::Caption);
    Set(m, 21, "dpi caption", {176, 380, 256, 24}, "DPI Steps", "DPI 档位", Art::Caption);
    Set(m, 22, "wheel caption", {624, 380, 144, 24}, "Scroll Wheel", "滚轮方向", Art::Caption);
    Set(m, 24, "dpi on caption", {40, 408, 48, 24}, "On", "启用", Art::Caption);
    Set(m, 33, "dpi active caption", {96, 408, 64, 24}, "Active", "当前", Art::Caption);

    for (int b = 0; b < 8; ++b) {
        const FieldPlace place = kFieldPlaces[b];
        // For button 3 (b = 2, {false, 1}) this gives x = 544, y = 160 + 48 = 208, 208 x 32.
        const Rect r{place.left ? kFieldLeftX : kFieldRightX, kFieldTop + kFieldPitch * place.row,
                     kFieldWidth, kFieldHeight};
        // The function field is index 25 + b and the mouse part 115 + b; both carry b as param,
        // which ties them to the same button.
        Set(m, 25 + b, "button " + std::to_string(b + 1) + " function", r, "", "", Art::FunctionField, b);
        Set(m, 115 + b, "button " + std::to_string(b + 1) + " on the mouse", kMouseParts[b], "", "",
            Art::MousePart, b);
    }

    // Params 10 and 11 are the wheel icon numbers DrawOptionIcon draws (kWheelIconBase + 0 and +
    // 1).
    Set(m, 41, "wheel option 0", {624, 424, 144, 48}, "Standard", "标准", Art::Option, 10);
    Set(m, 42, "wheel option 1", {624, 488, 144, 48}, "Reversed", "反向", Art::Option, 11);

    for (int s = 0; s < 4; ++s) {
        // Step s takes the row y = 432 + 32s, so step 4 (s = 3) starts at 528.
        const int top = kDpiRowTop + kDpiRowPitch * s;
        const std::string n = std::to_string(s + 1);
        Set(m, 46 + s, "dpi step " + n + " on/off", {40, top, 48, 32}, "", "", Art::Toggle, s);
        Set(m, 50 + s, "dpi step " + n + " name", {168, top, 56, 32}, "Step " + n, "档位" + n, Art::Caption,
            s);
        Set(m, 54 + s, "dpi step " + n + " active", {104, top, 48, 32}, "", "", Art::ActiveLed, s);
        // Cell index is 66 + 12s + c, filling 66 to 113. Step 2, column 5 (s = 1, c = 4) is index
        // 82 at x = 232 + 112 = 344, y = 464 + 8 = 472, so the 16-px cell sits centred in its
        // 32-px row.
        for (int c = 0; c < 12; ++c)
            Set(m, 66 + 12 * s + c, "dpi step " + n + " column " + std::to_string(c + 1),
                {kDpiGridX + kDpiCellWidth * c, top + 8, kDpiCellWidth, kDpiCellHeight}, "", "", Art::DpiCell,
                s);
    }
}

// The advanced table has 52 entries, and the highest index set here is 51.
void BuildAdvancedPage(std::vector<Spot>& a, std::vector<ControlDef>& controls) {
    Set(a, 38, "macro caption", {32, 128, 176, 32}, "Macro Editor", "宏编辑", Art::Caption);
    Set(a, 0, "import macros", {296, 128, 72, 32}, "Import", "导入", Art::Button);
    Set(a, 1, "export macros", {376, 128, 72, 32}, "Export", "导出", Art::Button);

    Set(a, 39, "macro list caption", {32, 168, 176, 24}, "Macros", "宏列表", Art::Caption);
    Set(a, 2, "add macro", {32, 456, 84, 32}, "Add", "添加", Art::Button);
    Set(a, 3, "delete macro", {124, 456, 84, 32}, "Delete", "删除", Art::Button);

    Set(a, 40, "event list caption", {224, 168, 112, 24}, "Events", "事件", Art::Caption);
    Set(a, 43, "press count", {336, 168, 56, 24}, "[↓]0", "[↓]0", Art::Counter);
    Set(a, 44, "release count", {392, 168, 56, 24}, "[↑]0", "[↑]0", Art::Counter);
    Set(a, 4, "record / stop", {224, 456, 104, 32}, "Record", "录制", Art::Button);
    Set(a, 6, "loop on/off", {344, 456, 104, 32}, "Loop", "循环", Art::Latch);

    Set(a, 41, "repeat caption", {32, 504, 72, 32}, "Repeat", "次数", Art::Caption);
    Set(a, 5, "store repeat count", {176, 504, 72, 32}, "Save", "保存", Art::Button);
    Set(a, 7, "macro play mode", {264, 504, 184, 32}, "Hold to Repeat", "按住重复", Art::Latch);

    Set(a, 45, "pointer speed caption", {496, 136, 272, 24}, "Pointer Speed", "指针速度", Art::Caption);
    Set(a, 46, "wheel speed caption", {496, 240, 272, 24}, "Scroll Lines", "滚轮行数", Art::Caption);
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i + 1);
        Set(a, 8 + i, "pointer speed " + n, {512 + 24 * i, 168, 24, 32}, n, n, Art::ScaleCell);
        Set(a, 18 + i, "wheel speed " + n, {512 + 24 * i, 272, 24, 32}, n, n, Art::ScaleCell);
    }
    Set(a, 48, "slow caption", {512, 204, 56, 20}, "Slow", "慢", Art::Caption);
    Set(a, 49, "fast caption", {696, 204, 56, 20}, "Fast", "快", Art::Caption);
    Set(a, 50, "lines caption", {512, 308, 240, 20}, "Lines per notch", "每格滚动行数", Art::Caption);

    Set(a, 47, "fire time caption", {496, 344, 272, 24}, "Fire Interval", "连发间隔", Art::Caption);
    Set(a, 30, "fire-time bar", {512, 384, 240, 24}, "", "", Art::FireBar);
    Set(a, 32, "fire time down", {512, 424, 32, 32}, "", "", Art::ArrowDown);
    Set(a, 33, "fire-time read-out", {560, 424, 144, 32}, "50ms", "50ms", Art::Readout);
    Set(a, 31, "fire time up", {720, 424, 32, 32}, "", "", Art::ArrowUp);
    Set(a, 51, "fire range caption", {512, 464, 240, 20}, "0 - 300 ms", "0 - 300 毫秒", Art::Caption);
    Set(a, 42, "event edit hint", {496, 512, 272, 24}, "Right-click an event to edit", "右键单击事件进行编辑",
        Art::Caption);

    // Child controls: left, top, width, height. The picture draws a black well
    // a few pixels larger around each.
    controls = {
        {"EDIT", 3, "repeat count", {108, 510, 56, 20}},
        {"EDIT", 4, "macro name", {36, 200, 168, 20}},
        {"MACRODISPLAY", 1, "macro list", {32, 232, 176, 216}},
        {"MACRODISPLAY", 2, "event list", {224, 196, 224, 252}},
    };
}

// Lighting mode i gets param i, which DrawOptionIcon uses as icon number i. Rows fall at y = 176 +
// 64i.
void BuildColorPage(std::vector<Spot>& c) {
    Set(c, 5, "mode caption", {32, 136, 336, 24}, "Lighting Mode", "灯光模式", Art::Caption);
    for (int i = 0; i < 4; ++i) {
        const auto& mode = kLightingNames[static_cast<std::size_t>(i)];
        Set(c, i, std::string("lighting mode ") + std::to_string(i), {48, 176 + 64 * i, 304, 48},
            std::string(mode.english), std::string(mode.chinese), Art::Option, i);
    }
    Set(c, 7, "dpi caption", {32, 440, 336, 24}, "Current DPI", "当前 DPI", Art::Caption);
    Set(c, 9, "dpi read-out", {112, 472, 176, 40}, "", "", Art::Readout);
    Set(c, 12, "applied hint", {32, 520, 336, 24}, "As last applied", "显示上次应用的设置", Art::Caption);
    Set(c, 6, "preview caption", {416, 136, 352, 24}, "Preview", "灯光预览", Art::Caption);
    Set(c, 11, "lighting preview", {432, 168, 320, 288}, "", "", Art::Preview);
    Set(c, 8, "colour hint", {416, 472, 352, 24}, "Colour follows the DPI step", "颜色随 DPI 档位变化",
        Art::Caption);
}

// DrawWarning paints spots 0 and 1 itself as the dialog's buttons, so their rectangles must fit
// inside the warning picture.
void BuildWarning(std::vector<Spot>& w) {
    Set(w, 0, "confirm", {80, 128, 128, 32}, "Continue", "继续", Art::Button);
    Set(w, 1, "cancel", {224, 128, 128, 32}, "Cancel", "取消", Art::Button);
    Set(w, 2, "message", {16, 72, 400, 40}, "No other button keeps the left click. Continue?",
        "其他按键都没有左键功能，确定继续吗？", Art::Message);
}

// Group names are written first and function names second, so a function sharing a value with a
// group replaces the group's name. Values 53 and 54 are set last to Disabled, overriding both; any
// value never named keeps a default FunctionName.
void BuildFunctionNames(std::array<FunctionName, 55>& f) {
    for (const auto& named : kFunctionGroupNames)
        f[static_cast<std::size_t>(named.value)] = {std::string(named.english), std::string(named.chinese)};
    for (const auto& named : kFunctionNames)
        f[static_cast<std::size_t>(named.value)] = {std::string(named.english), std::string(named.chinese)};
    for (int k : {53, 54})
        f[static_cast<std::size_t>(k)] = {"Disabled", "禁用"};
}

Layout Build() {
    Layout l;
    // The sizes passed to Blank bound every index Set may use: 124 for the main table (0 to 123),
    // 52, 13 and 3.
    l.main = Blank(124);
    l.advanced = Blank(52);
    l.color = Blank(13);
    l.warning = Blank(3);
    BuildCommonBar(l.main);
    BuildMainPage(l.main);
    BuildAdvancedPage(l.advanced, l.controls);
    BuildColorPage(l.color);
    BuildWarning(l.warning);
    BuildFunctionNames(l.functions);
    // Card rectangles per page: three on the main page and two each on the advanced and colour
    // pages.
    l.mainCards = {{{16, 120, 768, 240}}, {{16, 368, 576, 192}}, {{608, 368, 176, 192}}};
    l.advancedCards = {{{16, 120, 448, 440}}, {{480, 120, 304, 440}}};
    l.colorCards = {{{16, 120, 368, 440}}, {{400, 120, 384, 440}}};
    return l;
}

} // namespace

// The function-local static is built on the first call, and C++11 makes that first initialisation
// thread-safe. Later calls return the same object.
const Layout& SkinLayoutTable() {
    static const Layout layout = Build();
    return layout;
}

// Returns fixed values; nothing here derives them from kMouseParts.
MouseGeometry MainPageMouse() {
    return {400.0, 136.0, 1.0};
}

} // namespace tq580::skingen
