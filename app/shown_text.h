#pragma once
// Names that come from elsewhere (a window's class, an application id, a hand
// edit of the rules) on their way to the user: escaped for where they go, so
// that no such name can write escape sequences to a terminal, mark up a
// notification, or be dropped for not being UTF-8.
#include <string>
#include <string_view>

namespace tq580 {

// For a terminal or a log line: control characters (C0, DEL) and bytes that
// are not UTF-8 become \xNN, C1 controls \u0080-\u009F; everything else,
// the backslash too, is kept as it is (a plain name reads back as written).
std::string TerminalText(std::string_view text);

// For a notification body, which servers may render as markup: &, <, >, ' and
// " become entities; bytes that are not UTF-8 and control characters become
// U+FFFD, so that the bus carries it and nothing in it is hidden.
std::string MarkupText(std::string_view text);

} // namespace tq580
