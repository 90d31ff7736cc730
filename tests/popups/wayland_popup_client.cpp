// The popups as the program shows them, for a test that reads their places
// off a Wayland compositor's screen: a solid red 800 x 640 main window and,
// by the mode given, button 1's warning, its first level, or its first level
// with heading 8 hovered (the second level beside it). Makes READY_FILE once
// everything is shown, then runs until killed. With GO_FILE it opens the
// popups only once that file exists (the test placed the main window).
//
//   wayland_popup_client SKIN_FOLDER warning|menu|sub READY_FILE [GO_FILE]
#include "gui/function_menu.h"
#include "gui/menu_dlg.h"
#include "gui/sub_menu_dlg.h"
#include "gui/warning_dlg.h"
#include "skin/main_spots.h"
#include "skin/skin_layout.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

class RedWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 0, 0)); }
};

int Fail(const char* why) {
    std::fprintf(stderr, "wayland_popup_client: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tq580;
    using namespace tq580::gui;
    QApplication app(argc, argv);
    if (argc != 4 && argc != 5)
        return Fail("usage: wayland_popup_client SKIN_FOLDER warning|menu|sub READY_FILE [GO_FILE]");
    const std::filesystem::path skins = argv[1];
    const std::string_view mode = argv[2];
    SkinLayout layout;
    if (!LoadAllLayouts(layout, skins, 1, {})) return Fail("no layout");
    SkinPictureCache pictures;
    RedWindow main;
    main.setWindowFlags(Qt::FramelessWindowHint);
    main.setFixedSize(800, 640);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main, 20'000)) return Fail("the main window is not shown");
    if (argc == 5 && !QTest::qWaitFor([&] { return std::filesystem::exists(argv[4]); }, 20'000))
        return Fail("no go");

    PopupContext ctx{skins, &pictures, &layout, 1, 3, [](int, int) {}};
    FunctionMenuHost host(&main, ctx);
    const HotSpot& s = layout.mainSpots[main_spot::FirstButton];
    const QRect spot(s.x, s.y, s.width, s.height);
    std::unique_ptr<WarningDlg> warning;
    QWidget* last = nullptr;
    if (mode == "warning") {
        warning =
            std::make_unique<WarningDlg>(&main, ctx, main.mapToGlobal(spot.bottomLeft() + QPoint(0, 1)));
        warning->show();
        last = warning.get();
    } else {
        if (!host.open(0, spot) || host.menu() == nullptr) return Fail("no menu");
        CMenuDlg* menu = host.menu();
        last = menu;
        if (mode == "sub") {
            if (!QTest::qWaitForWindowExposed(menu, 20'000)) return Fail("the menu is not shown");
            const int y = 7 * menu->rowGeometry().itemHeight + 5; // heading 8
            QMouseEvent move(QEvent::MouseMove, QPointF(20, y), menu->mapToGlobal(QPointF(20, y)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(menu, &move);
            last = menu->subMenu();
            if (last == nullptr) return Fail("no second level");
        }
    }
    if (!QTest::qWaitForWindowExposed(last, 20'000)) return Fail("the popup is not shown");
    // A few frames for the compositor to show what was committed.
    QTest::qWait(300);
    if (std::FILE* ready = std::fopen(argv[3], "w")) std::fclose(ready);
    return QApplication::exec();
}
