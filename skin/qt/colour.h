#pragma once
// The program's colours (common/colours.h) as Qt paints them.
#include "common/colours.h"

#include <QColor>

namespace tq580 {

inline QColor ToQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

} // namespace tq580
