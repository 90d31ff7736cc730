#pragma once
// Every text the program shows in both interface languages, in one place, so
// a translation is made and checked here and nowhere else. Texts with parts
// filled in at run time mark them %1, %2 ... (see Fill); the order of the
// parts may differ between the languages. The texts of the skin (its layout
// files and pictures), the pop-up menus (skin/menu_tables) and the message
// boxes that exist in one language only (ini/messages.h) are not here.
#include "common/language.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tq580 {

// `pattern` with %1 .. %9 replaced by parts[0] .. parts[8]; a % not followed
// by the number of a given part stays as it is.
inline std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> parts) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < parts.size()) {
                out += *(parts.begin() + n);
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

namespace text {

// The window's title and the tray icon's tooltip.
inline constexpr Bilingual WindowTitle{"TQ580 GAMING MOUSE", "TQ580 宏编程电竞鼠标"};
// A start without the mouse; %1 is the model's name.
inline constexpr Bilingual PlugInPrompt{"Please plug-in【%1】USB Mouse", "请插入【%1】USB鼠标"};

// A file the user chose could not be used; %1 is the file.
inline constexpr Bilingual CannotRead{"Cannot read %1", "无法读取 %1"};
inline constexpr Bilingual CannotWrite{"Cannot write %1", "无法写入 %1"};
inline constexpr Bilingual NothingToImport{"Nothing to import in %1", "文件中没有可导入的内容 %1"};

// The mouse refused settings reports: %1 taken, of %2.
inline constexpr Bilingual NotAllReportsSent{"The mouse took only %1 of %2 settings reports.",
                                             "鼠标只接收了 %2 个设置报告中的 %1 个。"};
// The pushes after a wake-up all fell short: %1 taken at the last, of %2.
inline constexpr Bilingual NotAllSentAfterWakeUp{
    "After the system woke up the mouse took only %1 of %2 settings reports. Press Apply to send them again.",
    "系统唤醒后，鼠标只接收了 %2 个设置报告中的 %1 个。请按“应用”重新发送。"};

// The band over the window after an operation: what it did, or that it did
// not and why (%1 the reason, a file's name, or a profile's number).
inline constexpr Bilingual BandApplied{"Applied to the mouse", "已应用到鼠标"};
inline constexpr Bilingual BandNotApplied{"Not applied: %1", "未应用：%1"};
inline constexpr Bilingual BandAppliedNotSaved{"Sent to the mouse, but not saved: %1",
                                               "已发送到鼠标，但未保存：%1"};
// %1 taken, of %2.
inline constexpr Bilingual BandPartlyApplied{"Saved, but the mouse took only %1 of %2 settings",
                                             "已保存，但鼠标只接收了 %2 项设置中的 %1 项"};
inline constexpr Bilingual BandSaved{"Saved to profile %1", "已保存到配置 %1"};
inline constexpr Bilingual BandNotSaved{"Not saved: %1", "未保存：%1"};
inline constexpr Bilingual BandImported{"Imported %1: Apply sends it to the mouse",
                                        "已导入 %1：按“应用”发送到鼠标"};
inline constexpr Bilingual BandNotImported{"Not imported: %1", "未导入：%1"};
inline constexpr Bilingual BandExported{"Exported to %1", "已导出到 %1"};
inline constexpr Bilingual BandNotExported{"Not exported: %1", "未导出：%1"};
inline constexpr Bilingual BandReset{"All profiles and macros are back to the factory settings",
                                     "所有配置和宏已恢复出厂设置"};
inline constexpr Bilingual BandNotReset{"Not reset: %1", "未恢复出厂设置：%1"};
inline constexpr Bilingual BandMacrosNotReset{"Profiles reset, but not the macros: %1",
                                              "配置已恢复，但宏未恢复：%1"};
inline constexpr Bilingual BandMacrosSaved{"Macros saved", "宏已保存"};
inline constexpr Bilingual BandMacrosNotSaved{"Macros not saved: %1", "宏未保存：%1"};
inline constexpr Bilingual BandMacrosImported{"Macros imported from %1: Save keeps them",
                                              "已从 %1 导入宏：按“保存”保留"};
inline constexpr Bilingual BandMacrosExported{"Macros exported to %1", "宏已导出到 %1"};
// The reason when the mouse is missing.
inline constexpr Bilingual BandNoMouse{"the mouse is not connected", "鼠标未连接"};

// The first hide on a desktop without a tray.
inline constexpr Bilingual NoTrayNotice{
    "The driver keeps running without a window (this desktop has no tray).\n"
    "Start tq580 again, from the menu or a terminal, to bring the window back.\n"
    "Right-click the window for Exit Driver.",
    "驱动在后台继续运行（此桌面没有托盘）。\n"
    "再次启动 tq580（从菜单或终端）即可显示窗口。\n"
    "在窗口上单击右键可选择“关闭驱动”。"};

// The advanced page's recorder and macro editor.
inline constexpr Bilingual Record{"Record", "录制"};
inline constexpr Bilingual StopRecording{"Stop", "停止"};
inline constexpr Bilingual FocusOnlyRecording{"Only keys typed here are recorded",
                                              "仅录制在本窗口中输入的按键"};
inline constexpr Bilingual DelayRule{"A delay is a whole number of milliseconds, 0 to 65535 (120 or 120ms)",
                                     "延迟须为 0 到 65535 之间的整数毫秒（如 120 或 120ms）"};

// What the window's hot spots are called for keyboard and screen-reader users
// and in their tooltips (skin/spot_description.h): the skin's labels are
// pictures or a word ("1", "Save") that says little read out alone.
namespace spot {
inline constexpr Bilingual SaveProfile{"Save profile", "保存配置"};
inline constexpr Bilingual HideToTray{"Hide to tray", "隐藏到托盘"};
inline constexpr Bilingual Apply{"Apply", "应用"};
inline constexpr Bilingual MainTab{"Main page", "基本设置"};
inline constexpr Bilingual AdvancedTab{"Advanced page", "高级设置"};
inline constexpr Bilingual ColorTab{"Lighting page", "灯光设置"};
inline constexpr Bilingual Minimise{"Minimise", "最小化"};
inline constexpr Bilingual Close{"Close", "关闭"};
inline constexpr Bilingual ImportSettings{"Import settings", "导入设置"};
inline constexpr Bilingual ExportSettings{"Export settings", "导出设置"};
inline constexpr Bilingual ResetAll{"Reset all profiles", "全部恢复出厂设置"};
inline constexpr Bilingual Chinese{"Chinese (中文)", "中文"};
inline constexpr Bilingual English{"English", "英文 (English)"};
// %1 the button 1-8.
inline constexpr Bilingual Button{"Button %1", "按键 %1"};
inline constexpr Bilingual WheelStandard{"Scroll wheel standard", "滚轮方向标准"};
inline constexpr Bilingual WheelReversed{"Scroll wheel reversed", "滚轮方向反向"};
// %1 the DPI step 1-4.
inline constexpr Bilingual DpiStepOn{"DPI step %1 on", "启用 DPI 档位 %1"};
inline constexpr Bilingual DpiStepActive{"Active DPI step %1", "当前 DPI 档位 %1"};
// %1 the DPI step 1-4, %2 the DPI.
inline constexpr Bilingual DpiStepAt{"DPI step %1 at %2", "DPI 档位 %1 设为 %2"};
inline constexpr Bilingual ImportMacros{"Import macros", "导入宏"};
inline constexpr Bilingual ExportMacros{"Export macros", "导出宏"};
inline constexpr Bilingual AddMacro{"Add macro", "添加宏"};
inline constexpr Bilingual DeleteMacro{"Delete macro", "删除宏"};
inline constexpr Bilingual RecordMacro{"Record macro", "录制宏"};
inline constexpr Bilingual SaveRepeatCount{"Save repeat count", "保存重复次数"};
inline constexpr Bilingual LoopMacro{"Loop macro", "循环播放宏"};
inline constexpr Bilingual RepeatWhileHeld{"Repeat while held", "按住时重复"};
// %1 the step 1-10.
inline constexpr Bilingual PointerSpeed{"Pointer speed %1", "指针速度 %1"};
// %1 the lines 1-10.
inline constexpr Bilingual ScrollLines{"Scroll %1 lines per notch", "每格滚动 %1 行"};
inline constexpr Bilingual FireInterval{"Fire interval", "连发间隔"};
inline constexpr Bilingual LongerFireInterval{"Longer fire interval", "增加连发间隔"};
inline constexpr Bilingual ShorterFireInterval{"Shorter fire interval", "减少连发间隔"};
inline constexpr Bilingual LightingModes[] = {{"Lighting slow blink", "灯光慢闪"},
                                              {"Lighting fast blink", "灯光快闪"},
                                              {"Lighting steady", "灯光常亮"},
                                              {"Lighting off", "灯光关闭"}};
} // namespace spot

// Desktop notifications of what the mouse changed: a short title, and a body
// with the detail that does not repeat it.
// DPI step: %1 the DPI, %2 the step (1-4).
inline constexpr Bilingual DpiNoticeTitle{"DPI %1", "DPI %1"};
inline constexpr Bilingual DpiNoticeBody{"Step %2, chosen with the mouse's button",
                                         "第 %2 档，由鼠标按键选择"};
// Report rate: %1 the step, %2 the number of steps.
inline constexpr Bilingual UsbSpeedNoticeTitle{"Report rate", "回报率"};
inline constexpr Bilingual UsbSpeedNoticeBody{"Step %1 of %2, chosen with the mouse's button",
                                              "第 %1 档（共 %2 档），由鼠标按键选择"};
// A profile chosen for the application in front: %1 the profile ("2", or
// "2 · Office" when it has a name), %2 the application.
inline constexpr Bilingual ProfileNoticeTitle{"Profile %1", "配置 %1"};
inline constexpr Bilingual ProfileNoticeBody{"For %2, the application in front", "用于前台程序 %2"};

// The names of the shipped profiles 1-5, as config.ini's comments describe them.
inline constexpr Bilingual FactoryProfileNames[] = {
    {"Standard", "标准"}, {"Office", "办公"}, {"FPS", "射击"}, {"MOBA", "MOBA"}, {"Media", "影音"}};

// The dialog of profiles by application.
inline constexpr Bilingual AppRulesTitle{"Profiles by application", "按程序切换配置"};
inline constexpr Bilingual AppRulesMenu{"Profiles by &application...", "按程序切换配置(&A)..."};
inline constexpr Bilingual AppRulesApplication{"Application:", "程序："};
inline constexpr Bilingual AppRulesProfile{"Profile:", "配置："};
inline constexpr Bilingual AppRulesSet{"Set", "设定"};
inline constexpr Bilingual AppRulesRemove{"Remove", "删除"};
inline constexpr Bilingual AppRulesInFront{"Add the application in front", "添加前台程序"};
inline constexpr Bilingual AppRulesWaiting{"Click into the application's window...", "请点击该程序的窗口..."};
inline constexpr Bilingual AppRulesDefault{"Other applications:", "其他程序："};
inline constexpr Bilingual AppRulesNoDefault{"keep the profile", "保持当前配置"};
inline constexpr Bilingual AppRulesNotifications{"Show notifications", "显示通知"};
// One rule in the list: %1 the application, %2 the profile.
inline constexpr Bilingual AppRulesRule{"%1 → profile %2", "%1 → 配置 %2"};

} // namespace text
} // namespace tq580
