#pragma once
// What the two function-choice popups share: their row geometry read from the
// skin, and the painting of equal rows (normal picture as the frame, the
// hovered row from the over or down picture, the labels centred, red on the
// hovered row and white elsewhere).
#include "gui/function_menu.h"

#include <QString>

#include <functional>
#include <string_view>

class QWidget;

namespace tq580::gui {

struct PopupPictureNames {
    std::string_view mask;
    std::string_view normal;
    std::string_view over;
    std::string_view down;
    int maskRows;
};
extern const PopupPictureNames kMenuPictures;    // CMenuDlg
extern const PopupPictureNames kSubMenuPictures; // CSubMenuDlg

RowGeometry LoadRowGeometry(const PopupContext& ctx, const PopupPictureNames& names);

struct RowPaint {
    RowGeometry geometry;
    int rows = 0;
    int hover = NoHotSpot;
    bool held = false;
    std::function<QString(int row)> label;
};

// Paints the popup onto `widget` (one frame, copied to the window in one go).
void PaintRows(QWidget& widget, const PopupContext& ctx, const PopupPictureNames& names,
               const RowPaint& paint);

} // namespace tq580::gui
