#pragma once
// What people call the button functions and the lighting modes: the window's
// names in both languages (the skin is drawn from them) and one short name
// for the command line and scripts (`volume-up`), which never changes once
// given.
#include "model/functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tq580 {

struct NamedValue {
    std::int32_t value;
    std::string_view name; // the short name: lower case, words joined by '-'
    std::string_view english;
    std::string_view chinese;
};

// Every function a button can be given (1-6, 11-52), in code order. 18-20
// do nothing and appear in no popup; they keep numbered names.
inline constexpr std::array<NamedValue, 48> kFunctionNames = {{
    {1, "left-click", "Left Click", "左键"},
    {2, "right-click", "Right Click", "右键"},
    {3, "middle-click", "Middle Click", "中键"},
    {4, "back", "Back", "后退"},
    {5, "forward", "Forward", "前进"},
    {6, "dpi-cycle", "DPI Cycle", "DPI 循环"},
    {11, "double-click", "Double Click", "双击"},
    {12, "triple-click", "Triple Click", "三击"},
    {13, "fire-key", "Fire Key", "连发键"},
    {14, "report-rate", "Report Rate", "回报率切换"},
    {15, "dpi-up", "DPI Up", "DPI 加"},
    {16, "dpi-down", "DPI Down", "DPI 减"},
    {17, "light-switch", "Light Switch", "灯光切换"},
    {18, "disabled-18", "Disabled", "禁用"},
    {19, "disabled-19", "Disabled", "禁用"},
    {20, "disabled-20", "Disabled", "禁用"},
    {21, "browser-home", "Browser Home", "浏览器主页"},
    {22, "media-player", "Media Player", "媒体播放器"},
    {23, "email", "E-mail", "电子邮件"},
    {24, "volume-up", "Volume Up", "音量加"},
    {25, "volume-down", "Volume Down", "音量减"},
    {26, "previous-track", "Previous Track", "上一曲"},
    {27, "next-track", "Next Track", "下一曲"},
    {28, "mute", "Mute", "静音"},
    {29, "play-pause", "Play/Pause", "播放/暂停"},
    {30, "calculator", "Calculator", "计算器"},
    {31, "copy", "Copy", "复制"},
    {32, "paste", "Paste", "粘贴"},
    {33, "cut", "Cut", "剪切"},
    {34, "undo", "Undo", "撤销"},
    {35, "redo", "Redo", "重做"},
    {36, "select-all", "Select All", "全选"},
    {37, "save", "Save", "保存"},
    {38, "find", "Find", "查找"},
    {39, "open-calculator", "Open Calculator", "打开计算器"},
    {40, "open-terminal", "Open Terminal", "打开终端"},
    {41, "macro-1", "Macro 1", "宏 1"},
    {42, "macro-2", "Macro 2", "宏 2"},
    {43, "macro-3", "Macro 3", "宏 3"},
    {44, "macro-4", "Macro 4", "宏 4"},
    {45, "macro-5", "Macro 5", "宏 5"},
    {46, "macro-6", "Macro 6", "宏 6"},
    {47, "macro-7", "Macro 7", "宏 7"},
    {48, "macro-8", "Macro 8", "宏 8"},
    {49, "macro-9", "Macro 9", "宏 9"},
    {50, "macro-10", "Macro 10", "宏 10"},
    {51, "macro-11", "Macro 11", "宏 11"},
    {52, "macro-12", "Macro 12", "宏 12"},
}};

// The popup's group headings (codes 7-10), named in the skin beside the functions.
inline constexpr std::array<NamedValue, 4> kFunctionGroupNames = {{
    {7, "mouse-functions", "Mouse Functions", "鼠标功能"},
    {8, "multimedia", "Multimedia", "多媒体"},
    {9, "my-macros", "My Macros", "我的宏"},
    {10, "shortcuts", "Shortcuts", "快捷键"},
}};

// LED_STATUS 0-3, in the order of kLightingTable.
inline constexpr std::array<NamedValue, 4> kLightingNames = {{
    {0, "slow-blink", "Slow Blink", "慢速闪烁"},
    {1, "fast-blink", "Fast Blink", "快速闪烁"},
    {2, "steady", "Steady", "常亮"},
    {3, "off", "Off", "关闭"},
}};

template <std::size_t N>
constexpr const NamedValue* FindNamed(const std::array<NamedValue, N>& table, std::int32_t value) {
    for (const auto& entry : table)
        if (entry.value == value) return &entry;
    return nullptr;
}

// A name as people type it: any case, blanks and '_' for '-' ("Volume Up",
// "volume_up" and "volume-up" are one name).
inline std::string NormalName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '_') c = '-';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out += c;
    }
    return out;
}

template <std::size_t N>
std::optional<std::int32_t> ValueOfName(const std::array<NamedValue, N>& table, std::string_view text) {
    const std::string wanted = NormalName(text);
    const auto found = std::find_if(table.begin(), table.end(), [&](const NamedValue& entry) {
        return entry.name == wanted || NormalName(entry.english) == wanted;
    });
    if (found == table.end()) return std::nullopt;
    return found->value;
}

} // namespace tq580
