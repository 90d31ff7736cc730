#pragma once
// The skin's palette, shared by everything the generator draws.
#include <QColor>

#include <array>

namespace tq580::skingen::art {

// ---- Theme ---------------------------------------------------------------
// A dark graphite window with a cyan accent. Hover is a cyan outline with a
// soft glow; held and switched-on spots are filled with the deep teal of the
// menus. Labels are white (red while hovered), so fills stay dark enough for
// both.

inline const QColor kOutside(8, 10, 14);
inline const QColor kBackTop(17, 21, 28);
inline const QColor kBackBottom(10, 13, 18);
inline const QColor kHeaderTop(22, 28, 38);
inline const QColor kHeaderBottom(14, 18, 25);
inline const QColor kCardFill(19, 24, 32);
inline const QColor kCardFillLow(15, 19, 26);
inline const QColor kCardBorder(38, 47, 60);
inline const QColor kCardHighlight(52, 64, 80);
inline const QColor kLine(36, 45, 58);
inline const QColor kDimText(122, 136, 156);
inline const QColor kFaintText(84, 96, 114);
inline const QColor kControlFill(24, 31, 41);
inline const QColor kControlFillLow(18, 24, 32);
inline const QColor kControlBorder(50, 62, 78);
inline const QColor kWell(0, 0, 0);
inline const QColor kAccent(25, 211, 240);
inline const QColor kAccentSoft(25, 211, 240, 70);
inline const QColor kTeal(0, 120, 153);
inline const QColor kTealDeep(0, 84, 110);
inline const QColor kOverFill(28, 40, 52);
inline const QColor kOverFillLow(22, 32, 42);
inline const QColor kDanger(210, 48, 56);
inline const QColor kWarn(255, 176, 32);

// DPI step colours, as the main page fills its bars with them.
inline const std::array<QColor, 4> kStepColour = {QColor(0, 0, 255), QColor(255, 0, 255), QColor(255, 0, 0),
                                                  QColor(128, 0, 255)};

} // namespace tq580::skingen::art
