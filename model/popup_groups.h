#pragma once
// How the function-choice popup groups the button functions. Its first level
// lists codes 1-6 as rows 1-6; rows 7-10 are headings, each opening a second
// level with one group of codes.
#include "model/functions.h"

namespace tq580 {

inline constexpr int kFirstPlainRow = 1; // rows 1-6 choose ButtonFunctionCode r
inline constexpr int kLastPlainRow = 6;

struct FunctionGroup {
    int headingRow = 0;              // 7-10
    ButtonFunctionCode codeBase = 0; // row d of the second level chooses codeBase + d
    int rows = 0;                    // rows of the second level (user macros: as many as there are)
    int offsetRows = 0;              // top of the second level from the first level's top, in rows
};

inline constexpr FunctionGroup kMouseFunctionGroup{7, 10, 6, 1}; // codes 11-16
inline constexpr FunctionGroup kMediaKeyGroup{8, kFirstConsumerKeyCode - 1,
                                              kLastConsumerKeyCode - kFirstConsumerKeyCode + 1, -2};
// Its rows and offset follow the number of user macros: the last row is level
// with the heading.
inline constexpr FunctionGroup kUserMacroGroup{9, kFirstUserMacroCode - 1,
                                               kLastUserMacroCode - kFirstUserMacroCode + 1, 0};
inline constexpr FunctionGroup kConstMacroGroup{10, kFirstConstMacroCode - 1,
                                                kLastConstMacroCode - kFirstConstMacroCode + 1, 2};

} // namespace tq580
