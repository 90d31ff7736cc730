// The owner-drawn menus: their items and commands as loaded, and the colours
// an item is drawn in, normal and under the pointer.
#include "gui/zep_menu.h"
#include "skin/menu_look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace tq580::gui {
namespace {

// Fixture whose only member shows a menu and grabs it; each test hides its menu afterwards.
class ZepMenuTest : public ::testing::Test {
  protected:
    // The menu as shown with `active` under the pointer (or nothing).
    static QImage Render(CZepMenu& menu, QAction* active) {
        // Waiting for exposure lets grab capture the menu as drawn. setActiveAction then marks
        // `active` as hovered, in place of a real pointer.
        menu.popup(QPoint(20, 20));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
        menu.setActiveAction(active);
        return menu.grab().toImage();
    }
};

// A colour as an opaque QRgb, for comparing with grabbed pixels.
QRgb Rgb32(Rgb c) {
    return qRgb(c.r, c.g, c.b);
}

QRgb At(const QImage& image, int x, int y) {
    // Alpha is forced to full so a grabbed pixel compares by colour alone.
    return image.pixel(x, y) | 0xFF000000;
}

TEST_F(ZepMenuTest, LoadsTheLanguagesMenusWithTheirCommands) {
    CZepMenu editor;
    CZepMenu tray;
    LoadLanguageMenus(0, editor, tray);
    // Language 0 gives two tray items and four editor items; the editor's second item is a submenu
    // of three.
    ASSERT_EQ(tray.actions().size(), 2);
    EXPECT_EQ(tray.actions()[0]->text(), QStringLiteral("显示窗口   "));
    ASSERT_EQ(editor.actions().size(), 4);
    ASSERT_NE(editor.actions()[1]->menu(), nullptr);
    EXPECT_EQ(editor.actions()[1]->menu()->actions().size(), 3);

    LoadLanguageMenus(1, editor, tray); // a language switch replaces the items
    ASSERT_EQ(tray.actions().size(), 2);
    EXPECT_EQ(tray.actions()[1]->text(), QStringLiteral("Exit Driver"));
    ASSERT_EQ(editor.actions().size(), 4);
    EXPECT_EQ(editor.actions()[2]->text(), QStringLiteral("Modify Delay"));

    // Triggering an item emits commandTriggered with that item's command id as the only argument.
    QSignalSpy trayCommands(&tray, &CZepMenu::commandTriggered);
    tray.actions()[1]->trigger();
    ASSERT_EQ(trayCommands.size(), 1);
    EXPECT_EQ(trayCommands[0][0].toInt(), 32800);

    // A command two submenus down reaches the top menu's signal.
    QSignalSpy editorCommands(&editor, &CZepMenu::commandTriggered);
    // Two levels down: the editor's second item opens a submenu, and that submenu's second item
    // opens another.
    QMenu* backwardRight = editor.actions()[1]->menu()->actions()[1]->menu();
    ASSERT_NE(backwardRight, nullptr);
    backwardRight->actions()[1]->trigger();
    ASSERT_EQ(editorCommands.size(), 1);
    EXPECT_EQ(editorCommands[0][0].toInt(), 32812);
}

TEST_F(ZepMenuTest, ItemsAreDrawnOnTheBandAndTheHoveredOneOnTheGradient) {
    CZepMenu tray;
    tray.loadResource(kTrayMenuEnglish);
    QAction* show = tray.actions()[0];
    QAction* exit = tray.actions()[1];
    const QImage image = Render(tray, show);
    const QRect hovered = tray.actionGeometry(show);
    const QRect normal = tray.actionGeometry(exit);
    // Each item is exactly kMenuItemHeight tall; the width check only sets a lower bound.
    EXPECT_EQ(hovered.height(), kMenuItemHeight);
    EXPECT_GE(hovered.width(), 88);

    // Left of the text's indent, so no glyph covers the pixels looked at.
    EXPECT_EQ(At(image, normal.left() + 2, normal.top() + 2), Rgb32(kMenuBandColour));
    EXPECT_EQ(At(image, normal.right(), normal.bottom()), Rgb32(kMenuBandColour));
    // The hovered item's outermost pixels are a frame in kMenuFrameColour, checked here at two
    // opposite corners.
    EXPECT_EQ(At(image, hovered.left(), hovered.top()), Rgb32(kMenuFrameColour));
    EXPECT_EQ(At(image, hovered.right(), hovered.bottom()), Rgb32(kMenuFrameColour));
    // Inside the frame the gradient's exact colours are fixed at three points: one and two pixels
    // in from the top-left, and eighteen rows down.
    EXPECT_EQ(At(image, hovered.left() + 1, hovered.top() + 1), Rgb32({0, 0, 255}));
    EXPECT_EQ(At(image, hovered.left() + 2, hovered.top() + 2), Rgb32({0, 14, 255}));
    EXPECT_EQ(At(image, hovered.left() + 1, hovered.top() + 18), Rgb32({0, 238, 255}));

    // Some pixel of each item is the text's white.
    auto hasWhite = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // The search starts at the text indent, where the label is drawn.
            for (int x = r.left() + kMenuTextIndent; x <= r.right(); ++x) {
                if (At(image, x, y) == Rgb32(kMenuTextColour)) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasWhite(hovered));
    EXPECT_TRUE(hasWhite(normal));
    // Hidden so the popup does not outlive the test.
    tray.hide();
}

TEST_F(ZepMenuTest, ASubmenuEntryUnderThePointerGetsTheGradientToo) {
    CZepMenu editor;
    editor.loadResource(kEditorMenuEnglish);
    QAction* forward = editor.actions()[0];
    ASSERT_NE(forward->menu(), nullptr);
    const QImage image = Render(editor, forward);
    const QRect r = editor.actionGeometry(forward);
    // A submenu entry under the pointer starts with the same gradient, while the item below it
    // keeps the band colour.
    EXPECT_EQ(At(image, r.left() + 1, r.top() + 1), Rgb32(kMenuGradientStart));
    const QRect next = editor.actionGeometry(editor.actions()[1]);
    EXPECT_EQ(At(image, next.left() + 2, next.top() + 2), Rgb32(kMenuBandColour));
    editor.hide();
}

} // namespace
} // namespace tq580::gui
