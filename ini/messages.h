#pragma once
// The core never shows anything itself: where the program tells the user
// something, the operation is handed a sink that the controller forwards to
// the user prompts (a message box in the window, stderr in tq580ctl, a
// recorder in tests).
#include <functional>
#include <string_view>

namespace tq580 {

using MessageSink = std::function<void(std::string_view text)>;

// The texts of the message boxes, exactly as shown.
inline constexpr std::string_view kMissingFileMessage = "找不到配置文件"; // a macro or layout file is missing
inline constexpr std::string_view kLayoutErrorMessage = "加载ini错误！"; // a layout entry has too many fields
inline constexpr std::string_view kOverflowMessage = "Overflow!!!";      // a macro holds 254 events

} // namespace tq580
