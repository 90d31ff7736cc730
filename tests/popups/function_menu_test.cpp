// The function-choice popups and the warning dialog as the main window uses
// them, on the shipped skin: where they open, what hovering and clicking do,
// and what they paint.
#include "gui/function_menu.h"
#include "gui/menu_dlg.h"
#include "gui/sub_menu_dlg.h"
#include "gui/warning_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tq580::gui {
namespace {

// Built once from the source tree's data folder and shared by every test, both for the layouts and
// for the pictures.
const std::filesystem::path kSkinFolder = MakeSkinFolder(std::filesystem::path(TQ580_SOURCE_DIR) / "data");

// Rows are 1-based, so with rows 32 high, row 3 gives y = 2 * 32 + 16 = 80, a quarter of the way
// in from the left.
QPoint RowPoint(RowGeometry g, int row) {
    return {g.itemWidth / 4, (row - 1) * g.itemHeight + g.itemHeight / 2};
}

QPoint Centre(const HotSpot& s) {
    return {s.x + s.width / 2, s.y + s.height / 2};
}

// A move of the pointer to `at` (widget coordinates), as the window system
// reports it to a window that tracks the mouse.
void MoveTo(QWidget& widget, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
    // The changing button is NoButton while `buttons` carries what is held, so a drag passes
    // LeftButton; sendEvent delivers at once, so hover state is updated when this returns.
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// Masks off the alpha byte so that only the colour is compared.
QRgb PixelOf(const SkinPicture& picture, QPoint at) {
    return picture.pixel(at) & 0xFFFFFF;
}

QRgb PixelOf(QWidget& widget, QPoint at) {
    // grab renders what the widget paints now, so this reflects its current hover or held state.
    return widget.grab().toImage().pixel(at) & 0xFFFFFF;
}

// Each test gets a fresh layout, a frameless main window at a fixed place, and a host whose assign
// callback records (button, code) pairs in assigned_.
class FunctionMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadAllLayouts(layout_, kSkinFolder, 1, {}));
        main_ = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        main_->setFixedSize(800, 640);
        main_->move(40, 30);
        main_->show();
        // Waiting for exposure makes mapToGlobal give the window's real screen position, which the
        // popup positions are checked against.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
        PopupContext ctx{.skinFolder = kSkinFolder,
                         .pictures = &pictures_,
                         .layout = &layout_,
                         .languageFlag = 1,
                         .userMacroCount = 3,
                         .assign = [this](int button, int code) { assigned_.emplace_back(button, code); }};
        // Three names, matching the userMacroCount of 3 given above.
        ctx.userMacroNames = {"Copy all", "Combo", "Spray"};
        host_ = std::make_unique<FunctionMenuHost>(main_.get(), std::move(ctx));
    }

    void TearDown() override {
        // The host goes before the window it was built on.
        host_.reset();
        main_.reset();
    }

    QRect SpotRect(int button) const {
        // Buttons start at kFirstButtonSpot within the main spots.
        const HotSpot& s = layout_.mainSpots[static_cast<std::size_t>(kFirstButtonSpot + button)];
        return {s.x, s.y, s.width, s.height};
    }

    // Where the first level (and the warning) of `button` opens.
    QPoint PopupPoint(int button) const {
        const QRect r = SpotRect(button);
        // top() + height() is the first pixel below the spot, so popups open just under it.
        return main_->mapToGlobal(QPoint(r.left(), r.top() + r.height()));
    }

    CMenuDlg* Open(int button) {
        // Open may return null, so callers assert on it before use.
        EXPECT_TRUE(host_->open(button, SpotRect(button)));
        CMenuDlg* menu = host_->menu();
        if (menu != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        }
        return menu;
    }

    CSubMenuDlg* HoverHeading(CMenuDlg& menu, int row) {
        // Returns the group opened by hovering that row, or null if none opened.
        MoveTo(menu, RowPoint(menu.rowGeometry(), row));
        return menu.subMenu();
    }

    // Runs `act` on the warning dialog once it shows; cancels it after 5 s if
    // `act` left it open, so a failing test cannot hang.
    void WhenWarningShows(std::function<void(WarningDlg&)> act) {
        // The timer is heap-allocated with no parent and deletes itself; it polls every 10 ms.
        auto* timer = new QTimer; // not the main window's: a test may end that
        timer->setInterval(10);
        // Shared so that every copy of the lambda counts the same tries; 500 tries of 10 ms give
        // up after about 5 s, leaving warningShown_ false.
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act), this] {
            // The warning runs modally, so this timer fires from inside its event loop and finds
            // it as the active modal widget.
            auto* dialog = qobject_cast<WarningDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                if (++*tries > 500) {
                    timer->stop();
                    timer->deleteLater();
                }
                return;
            }
            timer->stop();
            timer->deleteLater();
            warningShown_ = true;
            // The guard turns null if the dialog is destroyed, for instance with its window, so
            // the 5 s check then does nothing.
            QPointer<WarningDlg> guard(dialog);
            act(*dialog);
            QTimer::singleShot(5000, [guard] {
                if (guard && guard->isVisible()) {
                    ADD_FAILURE() << "the warning was left open";
                    // Cancelling ends the modal loop so that the blocked call returns.
                    guard->done(kWarningCancel);
                }
            });
        });
        timer->start();
    }

    SkinLayout layout_;
    SkinPictureCache pictures_;
    std::unique_ptr<QWidget> main_;
    std::unique_ptr<FunctionMenuHost> host_;
    bool warningShown_ = false;
    std::vector<std::pair<int, int>> assigned_;
};

TEST_F(FunctionMenuTest, OpensBelowTheButtonAndAPlainRowAssignsItsCode) {
    CMenuDlg* menu = Open(4);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), PopupPoint(4));
    // 192 by 321 is ten rows of 32 pixels plus the 1-pixel strip.
    EXPECT_EQ(menu->size(), QSize(192, 321)); // ten rows of 32 and the strip below them
    EXPECT_TRUE(menu->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(menu->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(host_->isOpen());

    // The move sets the hover before the click, as a real pointer would.
    MoveTo(*menu, RowPoint(menu->rowGeometry(), 3));
    QTest::mouseClick(menu, Qt::LeftButton, {}, RowPoint(menu->rowGeometry(), 3));
    // Row 3 assigns code 3 to button 4, and choosing closes the popup.
    EXPECT_EQ(assigned_, (std::vector<std::pair<int, int>>{{4, 3}}));
    EXPECT_FALSE(host_->isOpen());
}

TEST_F(FunctionMenuTest, HeadingsOpenTheirGroupsBesideTheFirstLevel) {
    struct Case {
        int heading;
        int rows;
        int offsetRows;
    };
    // offsetRows is where the group's top sits relative to the first level's, in rows: heading 8
    // opens 2 rows (64 px) above it, heading 9 opens 6 rows below.
    for (const Case c : {Case{7, 6, 1}, Case{8, 10, -2}, Case{9, 3, 6}, Case{10, 8, 2}}) {
        SCOPED_TRACE(c.heading);
        CMenuDlg* menu = Open(1);
        ASSERT_NE(menu, nullptr);
        CSubMenuDlg* sub = HoverHeading(*menu, c.heading);
        ASSERT_NE(sub, nullptr);
        EXPECT_TRUE(sub->isVisible());
        // Right of the first level, or left of it where the screen ends first.
        const QRect screen = menu->screen()->availableGeometry();
        const int right = menu->x() + 192;
        // With the menu at x = 100, the group goes at 292 if 292 + 192 fits the screen, and at 100
        // - 192 = -92 otherwise.
        const int x = right + 192 <= screen.x() + screen.width() ? right : menu->x() - 192;
        EXPECT_EQ(sub->pos(), QPoint(x, menu->y() + c.offsetRows * 32));
        // For example, heading 9 has 3 rows, giving 97 pixels.
        EXPECT_EQ(sub->size(), QSize(192, c.rows * 32 + 1));
        // Closing lets the next case open a fresh first level.
        host_->close();
    }
}

TEST_F(FunctionMenuTest, UserMacroGroupRowTwoAssigns42) {
    CMenuDlg* menu = Open(2);
    ASSERT_NE(menu, nullptr);
    CSubMenuDlg* sub = HoverHeading(*menu, 9);
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
    const QPoint row2 = RowPoint(sub->rowGeometry(), 2);
    MoveTo(*sub, row2);
    QTest::mouseClick(sub, Qt::LeftButton, {}, row2);
    // Row 2 of the heading-9 group assigns code 42 to button 2.
    EXPECT_EQ(assigned_, (std::vector<std::pair<int, int>>{{2, 42}}));
    EXPECT_FALSE(host_->isOpen());
}

TEST_F(FunctionMenuTest, APressOnAHeadingDraggedOntoItsGroupChoosesTheRowReleasedOn) {
    CMenuDlg* menu = Open(6);
    ASSERT_NE(menu, nullptr);
    CSubMenuDlg* sub = HoverHeading(*menu, 8);
    ASSERT_NE(sub, nullptr);
    const QPoint heading = RowPoint(menu->rowGeometry(), 8);
    QMouseEvent press(QEvent::MouseButtonPress, heading, menu->mapToGlobal(heading), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    // The pressed first level keeps the mouse: moves and the release over the
    // group arrive there, in its coordinates.
    const QPoint row4 = menu->mapFromGlobal(sub->mapToGlobal(RowPoint(sub->rowGeometry(), 4)));
    MoveTo(*menu, row4, Qt::LeftButton);
    // The hover moves into the group while the same group object stays open.
    EXPECT_EQ(host_->state().subMenuHover(), 4);
    EXPECT_EQ(menu->subMenu(), sub);
    QMouseEvent release(QEvent::MouseButtonRelease, row4, menu->mapToGlobal(row4), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &release);
    // Releasing on row 4 of the heading-8 group assigns 24 to button 6.
    EXPECT_EQ(assigned_, (std::vector<std::pair<int, int>>{{6, 24}}));
    EXPECT_FALSE(host_->isOpen());
}

TEST_F(FunctionMenuTest, LeavingTheHeadingsClosesTheGroup) {
    CMenuDlg* menu = Open(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(HoverHeading(*menu, 7), nullptr);
    // Row 6 lies above the headings (7 to 10), so moving onto it closes the open group.
    MoveTo(*menu, RowPoint(menu->rowGeometry(), 6));
    EXPECT_EQ(menu->subMenu(), nullptr);
    EXPECT_FALSE(host_->state().subMenuOpen());
}

TEST_F(FunctionMenuTest, ReleasesOnHeadingsAndTheStripChooseNothing) {
    CMenuDlg* menu = Open(0);
    ASSERT_NE(menu, nullptr);
    const RowGeometry g = menu->rowGeometry();
    // Row 8 is a heading, and y = 10 * itemHeight falls on the strip below the tenth row.
    for (const QPoint at : {RowPoint(g, 8), QPoint(5, 10 * g.itemHeight)}) {
        MoveTo(*menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    }
    CSubMenuDlg* sub = HoverHeading(*menu, 10);
    ASSERT_NE(sub, nullptr);
    // The heading-10 group has 8 rows, so 8 * itemHeight is its strip.
    const QPoint strip(5, 8 * sub->rowGeometry().itemHeight); // below the group's last row
    MoveTo(*sub, strip);
    QTest::mouseClick(sub, Qt::LeftButton, {}, strip);
    EXPECT_TRUE(assigned_.empty());
    // Nothing was chosen, so the popup stays open.
    EXPECT_TRUE(host_->isOpen());
}

TEST_F(FunctionMenuTest, NoUserMacrosOpenAnInvisibleGroup) {
    // Changing the context after SetUp takes effect at the next open.
    host_->context().userMacroCount = 0;
    CMenuDlg* menu = Open(0);
    ASSERT_NE(menu, nullptr);
    CSubMenuDlg* sub = HoverHeading(*menu, 9);
    ASSERT_NE(sub, nullptr);
    // The group object exists but is never shown.
    EXPECT_FALSE(sub->isVisible());
}

TEST_F(FunctionMenuTest, ANewPopupLightsTheRowHoveredInThePreviousOne) {
    CMenuDlg* menu = Open(0);
    ASSERT_NE(menu, nullptr);
    MoveTo(*menu, RowPoint(menu->rowGeometry(), 9));
    host_->close();
    menu = Open(1);
    ASSERT_NE(menu, nullptr);
    // Hovering in the closed popup leaves no hover in the new one until the pointer moves there.
    EXPECT_EQ(host_->state().menuHover(), NoHotSpot);
    ASSERT_NE(HoverHeading(*menu, 9), nullptr);
    EXPECT_EQ(host_->state().menuHover(), 9);
}

TEST_F(FunctionMenuTest, HoveredAndHeldRowsComeFromTheirPictures) {
    CMenuDlg* menu = Open(0);
    ASSERT_NE(menu, nullptr);
    const RowGeometry g = menu->rowGeometry();
    const auto normal = pictures_.load(kSkinFolder, skin_pictures::MenuNormal);
    const auto over = pictures_.load(kSkinFolder, skin_pictures::MenuOver);
    const auto down = pictures_.load(kSkinFolder, skin_pictures::MenuDown);
    ASSERT_TRUE(normal && over && down);
    // Near the left edge of rows 4 and 5, clear of the centred labels.
    const QPoint row4(3, 3 * g.itemHeight + 3);
    const QPoint row5(3, 4 * g.itemHeight + 3);
    // These asserts make sure the compared pixels can tell the three states apart.
    ASSERT_NE(PixelOf(*over, row4), PixelOf(*normal, row4)) << "the pictures must differ there";
    ASSERT_NE(PixelOf(*down, row4), PixelOf(*over, row4));

    MoveTo(*menu, RowPoint(g, 4));
    EXPECT_EQ(PixelOf(*menu, row4), PixelOf(*over, row4));
    EXPECT_EQ(PixelOf(*menu, row5), PixelOf(*normal, row5));
    // A press without a release leaves the row held, so it paints from the down picture.
    QTest::mousePress(menu, Qt::LeftButton, {}, RowPoint(g, 4));
    EXPECT_EQ(PixelOf(*menu, row4), PixelOf(*down, row4));
    // Releasing on the strip clears the held state without a choice.
    QTest::mouseRelease(menu, Qt::LeftButton, {}, QPoint(5, 10 * g.itemHeight)); // on the strip: no choice
    EXPECT_FALSE(host_->state().menuHeld());
    EXPECT_TRUE(assigned_.empty());
}

TEST_F(FunctionMenuTest, TheWarningAnswersAtThePopupPointAndOnlyCancelSaysNo) {
    struct Case {
        const char* name;
        // Spot 0 is confirm and spot 1 is cancel.
        int spot; // the warning spot clicked; -1 Escape
        bool confirmed;
    };
    const Case cases[] = {{"confirm", 0, true}, {"cancel", 1, false}, {"escape", -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warningShown_ = false;
        QPoint shownAt;
        QPoint expectedAt = PopupPoint(3);
        WhenWarningShows([&](WarningDlg& dialog) {
            shownAt = dialog.pos();
            // Under the field, moved sideways where the screen ends first.
            const QRect screen = dialog.screen()->availableGeometry();
            // The width is known only once the dialog shows: with the screen ending at 1920 and
            // the dialog 432 wide, x is at most 1488.
            expectedAt.setX(std::min(expectedAt.x(), screen.x() + screen.width() - dialog.width()));
            if (c.spot < 0) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            const QPoint at = Centre(layout_.warningSpots[static_cast<std::size_t>(c.spot)]);
            MoveTo(dialog, at);
            EXPECT_EQ(dialog.hover(), c.spot == 0 ? kWarningHoverConfirm : kWarningHoverCancel);
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, at);
        });
        // This blocks in the dialog's modal loop; the timer callback answers it from there.
        EXPECT_EQ(ConfirmLeftClickWarning(main_.get(), host_->context(), PopupPoint(3)), c.confirmed);
        EXPECT_TRUE(warningShown_);
        EXPECT_EQ(shownAt, expectedAt);
    }
}

TEST_F(FunctionMenuTest, AWindowEndedWhileTheWarningRunsAnswersNo) {
    WhenWarningShows([&](WarningDlg&) {
        // Destroying the window while the dialog is modal must make the warning answer no.
        main_.reset(); // the program closed the window meanwhile; the dialog goes with it
    });
    // main_.get() is read before the call, so the window is still alive when it is passed.
    EXPECT_FALSE(ConfirmLeftClickWarning(main_.get(), host_->context(), QPoint(60, 60)));
    EXPECT_TRUE(warningShown_);
}

TEST_F(FunctionMenuTest, EnterLeavesTheWarningOpenAndEscapeCancels) {
    bool openAfterEnter = false;
    WhenWarningShows([&](WarningDlg& dialog) {
        QTest::keyClick(&dialog, Qt::Key_Return);
        // Neither Return nor keypad Enter closes the warning.
        QTest::keyClick(&dialog, Qt::Key_Enter, Qt::KeypadModifier);
        // The message takes no clicks either.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, Centre(layout_.warningSpots[2]));
        openAfterEnter = dialog.isVisible();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // RunWarningDlg returns the dialog's result code, which Escape makes kWarningCancel.
    EXPECT_EQ(RunWarningDlg(main_.get(), host_->context(), PopupPoint(5)), kWarningCancel);
    EXPECT_TRUE(openAfterEnter);
}

TEST_F(FunctionMenuTest, WarningPaintsTheHoveredSpotFromTheOverPicture) {
    const auto normal = pictures_.load(kSkinFolder, skin_pictures::WarningNormal);
    const auto over = pictures_.load(kSkinFolder, skin_pictures::WarningOver);
    ASSERT_TRUE(normal && over);
    const HotSpot& confirm = layout_.warningSpots[0];
    const HotSpot& cancel = layout_.warningSpots[1];
    const QPoint inConfirm(confirm.x + 2, confirm.y + 2);
    const QPoint inCancel(cancel.x + 2, cancel.y + 2);
    ASSERT_NE(PixelOf(*over, inConfirm), PixelOf(*normal, inConfirm));

    // Built directly rather than through RunWarningDlg, so no modal loop runs here.
    WarningDlg dialog(main_.get(), host_->context(), QPoint(60, 60));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(432, 192));
    // A non-empty mask means the window is shaped to the picture.
    EXPECT_FALSE(dialog.mask().isEmpty());
    EXPECT_EQ(PixelOf(dialog, inConfirm), PixelOf(*normal, inConfirm)); // nothing hovered at first
    MoveTo(dialog, Centre(confirm));
    EXPECT_EQ(PixelOf(dialog, inConfirm), PixelOf(*over, inConfirm));
    EXPECT_EQ(PixelOf(dialog, inCancel), PixelOf(*normal, inCancel));
    // reject gives the same result code as the cancel spot.
    dialog.reject();
    EXPECT_EQ(dialog.result(), kWarningCancel);
}

TEST_F(FunctionMenuTest, ButtonsOutsideZeroToSevenOpenNothing) {
    // Only buttons 0 to 7 open a popup, and a refused open leaves nothing open.
    EXPECT_FALSE(host_->open(-1, SpotRect(0)));
    EXPECT_FALSE(host_->open(8, SpotRect(0)));
    EXPECT_FALSE(host_->isOpen());
}

} // namespace
} // namespace tq580::gui
