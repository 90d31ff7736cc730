#pragma once
// Macro files: INI text with one section "Macros", the count under "macroNum"
// and one macro per key "0", "1", ... The value of a macro key is 3192
// characters, 1064 three-digit decimal byte fields without separators:
//   0-39        name, 20 UTF-16 code units, each low byte then high byte
//   40          looping
//   41, 42      loopCount, low byte then high byte
//   43          eventCount
//   44 + 4k     event k code as a Windows virtual-key code (UsageToVk)
//   45 + 4k     event k kind
//   46, 47 + 4k event k delayMs in milliseconds, low byte then high byte
// for all 255 event slots k. The same format holds user macros, the constant
// macros and the default sets of the factory reset.
#include "ini/file_store.h"
#include "ini/messages.h"
#include "macros/macro_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tq580 {

inline constexpr std::string_view kMacroSection = "Macros";
inline constexpr std::string_view kMacroCountKey = "macroNum";
inline constexpr std::size_t kMacroFields = 1064;
inline constexpr std::size_t kMacroValueChars = 3 * kMacroFields;

// The user macro file of a language: "Macro_EN.dat" when `languageFlag` is
// nonzero (English), else "Macro_CN.dat".
std::filesystem::path UserMacroFilePath(const std::filesystem::path& programFolder,
                                        std::uint8_t languageFlag);
// "constMacro.dat" in the program folder.
std::filesystem::path ConstMacroFilePath(const std::filesystem::path& programFolder);
// The factory set of user macros: "INI_EN/defMacro.dat" or "INI_CN/defMacro.dat"
// in the skin folder.
std::filesystem::path DefaultMacroFilePath(const std::filesystem::path& skinFolder,
                                           std::uint8_t languageFlag);

// The 3192-character value of one record; all 255 event slots are written.
std::string EncodeMacroValue(const MacroRecord& record);

// The record a value describes. A field ends at its first non-digit (blanks
// before it and a sign are read), a field without digits or beyond the end of
// a short value reads as 0, and only the low 8 bits of a field are kept. Codes
// go through VkToUsage; the name stops at its NUL and at 19 code units.
MacroRecord DecodeMacroValue(std::string_view value);

// Reads a macro file into user slots 0 .. N-1 and sets userMacroCount = N and
// currentMacro = N - 1 (0 when N is 0). N is "macroNum" read as two
// characters, taken as 0 when negative and at most 12, so the blank slot is
// never written. Slots from N on keep their contents. A missing file sends
// "找不到配置文件" to `sink` and loads as a file without macros. Returns N.
int LoadUserMacros(MacroStore& store, const std::filesystem::path& path, const MessageSink& sink);

// The same into the constant slots (at most 13) and constMacroCount.
int LoadConstMacros(MacroStore& store, const std::filesystem::path& path, const MessageSink& sink);

// Writes "macroNum" and user slots 0 .. userMacroCount-1 in one atomic file
// update. Keys of a file that held more macros stay; readers ignore them.
// Reads the store without its lock: call it on the window thread, the only
// writer. The result says why a write failed.
FileStatus SaveUserMacros(const MacroStore& store, const std::filesystem::path& path);

} // namespace tq580
