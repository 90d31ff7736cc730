#pragma once
// Drawing of every skin picture from the layout table. Needs a
// QGuiApplication and the fonts of LoadArtFonts.
//
// One file per job: art_theme.h the palette, art_paint the fonts and
// primitives, art_frame the window frame and page, art_mouse the mouse,
// art_spots the art of each hot spot; art_pages, art_popups and art_icon
// compose the pictures declared here.
#include "tools/skingen/layout.h"

#include <QImage>
#include <QString>

namespace tq580::skingen {

// The three pictures of a window: the look with nothing hovered, the look of
// hovered spots, the look of held, selected or switched-on spots.
enum class State { Normal, Over, Down };

// Lighting colour shown in the colour page's preview area.
enum class Light { Pink, Red, Purple, Blue, Off };

// Registers DejaVu Sans, DejaVu Sans Mono and WenQuanYi Zen Hei from their
// Debian package files so every run draws with the same faces. Returns an
// error text naming the missing file, or an empty string.
QString LoadArtFonts();

QImage DrawMainMask();
QImage DrawMainPage(State state);
QImage DrawAdvancedPage(State state);
QImage DrawColorPage(State state, Light light);

// A popup of `rows` rows: kMenuItemWidth x (rows x kMenuItemHeight + 1).
// `headingRows` marks rows 7-10 of the first level, which open a second level.
QImage DrawMenu(State state, int rows, bool headingRows);
// Only its size is used: kMenuItemWidth x (rows x kMenuItemHeight + 1).
QImage DrawMenuMask(int rows);

QImage DrawWarningMask();
QImage DrawWarning(State state);

// The application icon at size x size pixels, with alpha.
QImage DrawAppIcon(int size);

} // namespace tq580::skingen
