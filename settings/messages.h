#pragma once
// The core never shows anything itself: where the program tells the user
// something ("找不到配置文件", "加载ini错误！", "Overflow!!!"), the operation
// is handed a sink that the window (a message box) or a test (a recorder)
// provides.
#include <functional>
#include <string_view>

namespace tq580 {

using MessageSink = std::function<void(std::string_view text)>;

} // namespace tq580
