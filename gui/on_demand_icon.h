#pragma once
// An icon whose pictures are decoded each time one is asked for and not
// kept: the window's icon in every size (16 to 256 pixels, 0.36 MiB decoded)
// goes to the window system once, then only an About box or a dialog asks
// for one again, while the program stays resident all day.
#include <QIcon>
#include <QString>

#include <initializer_list>

namespace tq580::gui {

// The square pictures `pattern` names with each of `sizes` for its "%1"
// (e.g. ":/icons/tq580-%1.png"); sizes whose file is missing are left out.
// A pixmap asked for comes from the smallest picture that fills it one way,
// scaled down smoothly to fit, else from the largest; every mode draws the
// normal one.
QIcon OnDemandIcon(const QString& pattern, std::initializer_list<int> sizes);

} // namespace tq580::gui
