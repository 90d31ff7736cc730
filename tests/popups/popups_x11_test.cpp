// The popups on a real X server (a private Xvfb): the shapes cut from the
// skin's masks let clicks through where a mask is light, the pointer moved by
// the X server (xdotool) hovers, opens a group and chooses a row, and the
// screen itself (the root window's image, as a screenshot reads it) shows the
// skin's pictures where the popups lie. Skipped when Xvfb or xdotool is not
// installed.
#include "gui/function_menu.h"
#include "gui/menu_dlg.h"
#include "gui/sub_menu_dlg.h"
#include "gui/warning_dlg.h"
#include "skin/qt/mask_region.h"
#include "tests/common/xvfb_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq580::gui {
namespace {

// Bounds every wait (ms): a broken build or a starved machine, not a timing check.
constexpr int kWait = 20'000;

const std::filesystem::path kSkinFolder = MakeSkinFolder(std::filesystem::path(TQ580_SOURCE_DIR) / "data");

// One Xvfb for the whole program, started before the QApplication; its
// display is the one every window and xdotool use.
struct XServer {
    test::XvfbServer xvfb{"1024x768x24"};
    std::string skipReason;

    XServer() {
        if (xvfb.display().empty()) {
            skipReason = xvfb.why();
            return;
        }
        if (!test::FindProgram("xdotool")) {
            skipReason = "xdotool is not installed";
            return;
        }
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
};

// Starts the server before the first test and makes the QApplication on it;
// both go after the last test, while Qt's globals still exist.
class X11Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<XServer>();
        if (!server_->skipReason.empty()) return;
        static int argc = 1;
        static char name[] = "popups_x11_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        app_.reset();
        server_.reset();
    }
    std::string skipReason() const { return server_ ? server_->skipReason : "no X server"; }

  private:
    std::unique_ptr<XServer> server_;
    std::unique_ptr<QApplication> app_;
};

X11Environment* const kX11 =
    static_cast<X11Environment*>(::testing::AddGlobalTestEnvironment(new X11Environment));

// Moves the X pointer to a global point and optionally clicks button 1.
// Spawned rather than run through QProcess, whose fork in a threaded test
// process ThreadSanitizer cannot follow.
bool Pointer(QPoint global, bool click) {
    const auto xdotool = test::FindProgram("xdotool");
    const char* display = std::getenv("DISPLAY");
    if (!xdotool || display == nullptr) return false;
    std::vector<std::string> args = {*xdotool, "mousemove", std::to_string(global.x()),
                                     std::to_string(global.y())};
    if (click) args.insert(args.end(), {"click", "1"});
    return test::RunOnDisplay(args, display);
}

// The screen's pixels in `area` (global coordinates): the root window's image
// through a connection of its own, so it shows what is on the screen rather
// than what one window holds. Null when the server refuses.
QImage ScreenArea(QRect area) {
    QImage image;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c) == 0) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        auto* reply = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(area.x()),
                          static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                          static_cast<std::uint16_t>(area.height()), ~0U),
            nullptr);
        // Depth 24 in 32-bit little-endian pixels (0x00RRGGBB): the layout of
        // the server this test starts, and of QImage::Format_RGB32.
        const auto bytes = reply != nullptr ? xcb_get_image_data_length(reply) : 0;
        if (reply != nullptr && reply->depth == 24 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
            bytes == area.width() * area.height() * 4) {
            image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                           QImage::Format_RGB32)
                        .copy();
        }
        std::free(reply);
    }
    xcb_disconnect(c);
    return image;
}

// What a popup should show: `normal`, with `hot` copied from `over` when set.
struct ExpectedPicture {
    QImage normal;
    QImage over;
    std::optional<QRect> hot;

    QRgb at(QPoint p) const {
        const QImage& from = hot && hot->contains(p) ? over : normal;
        return from.pixel(p) | 0xff000000U;
    }
};

// Points of `band` (window coordinates) where the screen grab of the window
// differs from the expected picture, as "x,y screen expected" lines; empty
// when all agree.
std::string Mismatches(const QImage& screen, const ExpectedPicture& expected, QRect band) {
    std::string out;
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            const QRgb seen = screen.pixel(x, y) | 0xff000000U;
            const QRgb want = expected.at({x, y});
            if (seen == want) continue;
            if (++count <= 5) {
                out += std::to_string(x) + "," + std::to_string(y) + " screen " +
                       QColor(seen).name().toStdString() + " expected " + QColor(want).name().toStdString() +
                       "\n";
            }
        }
    }
    if (count > 5) out += "... " + std::to_string(count) + " in all\n";
    return out;
}

// Pixels of `area` in `screen` that are drawn text: red ones (the hovered
// label) and light ones (any other label).
struct TextPixels {
    int red = 0;
    int light = 0;
};
TextPixels CountText(const QImage& screen, QRect area) {
    TextPixels n;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++n.red;
            if (c.red() > 180 && c.green() > 180 && c.blue() > 180) ++n.light;
        }
    }
    return n;
}

// Waits until the screen over `window` holds no mismatch in `bands` (paints
// reach the server asynchronously); the last grab.
QImage SettledScreen(const QWidget& window, const ExpectedPicture& expected,
                     const std::vector<QRect>& bands) {
    const QRect global(window.mapToGlobal(QPoint(0, 0)), window.size());
    QImage screen;
    // Unsettled after the wait: the caller's checks name what differs.
    [[maybe_unused]] const bool settled = QTest::qWaitFor(
        [&] {
            screen = ScreenArea(global);
            if (screen.isNull()) return false;
            for (const QRect& band : bands)
                if (!Mismatches(screen, expected, band).empty()) return false;
            return true;
        },
        kWait);
    return screen;
}

QRect ToRect(const HotSpot& s) {
    return QRect(s.x, s.y, s.width, s.height);
}

class PressCounter : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class PopupsX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string reason = kX11->skipReason(); !reason.empty()) GTEST_SKIP() << reason;
        ASSERT_TRUE(LoadAllLayouts(layout_, kSkinFolder, 1, {}));
        main_ = std::make_unique<PressCounter>();
        main_->setWindowFlags(Qt::FramelessWindowHint);
        main_->setGeometry(0, 0, 800, 640);
        main_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get(), kWait));
        ctx_ = PopupContext{.skinFolder = kSkinFolder,
                            .pictures = &pictures_,
                            .layout = &layout_,
                            .languageFlag = 1,
                            .userMacroCount = 3,
                            .assign = [this](int button, int code) { assigned_.emplace_back(button, code); }};
    }

    void TearDown() override { main_.reset(); }

    // Opens button 3's first-level menu in `host`, beside its hot spot, and
    // waits until it is on the screen; null (a failure recorded) otherwise.
    CMenuDlg* openButton3Menu(FunctionMenuHost& host) {
        if (!host.open(2, ToRect(layout_.mainSpots[kFirstButtonSpot + 2]))) {
            ADD_FAILURE() << "button 3's menu did not open";
            return nullptr;
        }
        CMenuDlg* menu = host.menu();
        if (menu == nullptr || !QTest::qWaitForWindowExposed(menu, kWait)) {
            ADD_FAILURE() << "button 3's menu is not on the screen";
            return nullptr;
        }
        return menu;
    }

    SkinLayout layout_;
    SkinPictureCache pictures_;
    PopupContext ctx_;
    std::unique_ptr<PressCounter> main_;
    std::vector<std::pair<int, int>> assigned_;
};

TEST_F(PopupsX11Test, TheWarningsShapeLetsClicksThroughWhereItsMaskIsLight) {
    const auto mask = pictures_.load(kSkinFolder, skin_pictures::WarningMask);
    ASSERT_TRUE(mask);
    const QRegion outline = BuildMaskRegion(*mask);
    QPoint cut(-1, -1);
    for (int y = 0; y < mask->height() && cut.x() < 0; ++y) {
        for (int x = 0; x < mask->width(); ++x) {
            if (!outline.contains(QPoint(x, y))) {
                cut = {x, y};
                break;
            }
        }
    }
    ASSERT_GE(cut.x(), 0) << "the shipped warning mask has light pixels";

    const QPoint at(100, 120);
    WarningDlg dialog(main_.get(), ctx_, at);
    int result = 0;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kWait));
    QTest::qWait(100);

    ASSERT_TRUE(Pointer(at + cut, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return main_->presses == 1; }, kWait)) << "the click went through";
    EXPECT_TRUE(dialog.isVisible());

    const HotSpot& cancel = layout_.warningSpots[1];
    ASSERT_TRUE(Pointer(at + QPoint(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2), true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return result == kWarningCancel; }, kWait));
    EXPECT_EQ(main_->presses, 1);
}

TEST_F(PopupsX11Test, ThePointerHoversAHeadingAndChoosesInItsGroup) {
    FunctionMenuHost host(main_.get(), ctx_);
    CMenuDlg* menu = openButton3Menu(host);
    ASSERT_NE(menu, nullptr);
    const RowGeometry g = menu->rowGeometry();

    // Through row 8 to heading 9: the user-macro group opens beside it.
    ASSERT_TRUE(Pointer(menu->mapToGlobal(QPoint(20, 7 * g.itemHeight + 5)), false));
    ASSERT_TRUE(Pointer(menu->mapToGlobal(QPoint(20, 8 * g.itemHeight + 5)), false));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return menu->subMenu() != nullptr && menu->subMenu()->isVisible(); }, kWait));
    CSubMenuDlg* sub = menu->subMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub, kWait));

    const QPoint row2 = sub->mapToGlobal(QPoint(20, g.itemHeight + g.itemHeight / 2));
    ASSERT_TRUE(Pointer(row2, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.state().subMenuHover() == 2; }, kWait));
    ASSERT_TRUE(Pointer(row2, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !assigned_.empty(); }, kWait));
    EXPECT_EQ(assigned_, (std::vector<std::pair<int, int>>{{2, 42}}));
    EXPECT_FALSE(host.isOpen());
}

// The left end of every row (no label reaches it) and the middle of its label.
std::vector<QRect> RowMargins(RowGeometry g, int rows) {
    std::vector<QRect> bands;
    for (int row = 1; row <= rows; ++row)
        bands.push_back(ToRect(RowRect(g, row)).adjusted(0, 0, -(g.itemWidth - 32), 0));
    return bands;
}
QRect LabelMiddle(RowGeometry g, int row) {
    return ToRect(RowRect(g, row)).adjusted(g.itemWidth / 4, 0, -g.itemWidth / 4, 0);
}

// The screen shows the rows' pictures and labels where the popup lies, the
// hovered row from the over picture with its label red.
void ExpectRowsOnScreen(const QWidget& popup, RowGeometry g, int rows, int hovered, const QImage& normal,
                        const QImage& over) {
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(over.isNull());
    const QRect hot = ToRect(RowRect(g, hovered));
    ASSERT_NE(normal.copy(hot), over.copy(hot)) << "the hovered row looks different";
    const ExpectedPicture expected{normal, over, hot};
    const std::vector<QRect> bands = RowMargins(g, rows);
    const QImage screen = SettledScreen(popup, expected, bands);
    ASSERT_FALSE(screen.isNull()) << "the root window's image could not be read";
    for (int row = 1; row <= rows; ++row) {
        EXPECT_EQ(Mismatches(screen, expected, bands[static_cast<std::size_t>(row - 1)]), "")
            << "row " << row;
        const TextPixels text = CountText(screen, LabelMiddle(g, row));
        EXPECT_EQ(CountText(row == hovered ? over : normal, LabelMiddle(g, row)).light, 0);
        if (row == hovered) {
            EXPECT_GT(text.red, 10) << "the hovered label is red";
        } else {
            EXPECT_GT(text.light, 10) << "row " << row << " shows its label";
        }
    }
}

TEST_F(PopupsX11Test, TheScreenShowsTheFirstLevelWithTheHoveredRow) {
    FunctionMenuHost host(main_.get(), ctx_);
    CMenuDlg* menu = openButton3Menu(host);
    ASSERT_NE(menu, nullptr);
    const RowGeometry g = menu->rowGeometry();

    const int hovered = 3;
    ASSERT_TRUE(Pointer(menu->mapToGlobal(QPoint(g.itemWidth / 2, (hovered - 1) * g.itemHeight + 5)), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.state().menuHover() == hovered; }, kWait));
    ExpectRowsOnScreen(*menu, g, kMenuRows, hovered, *pictures_.load(kSkinFolder, skin_pictures::MenuNormal),
                       *pictures_.load(kSkinFolder, skin_pictures::MenuOver));
}

TEST_F(PopupsX11Test, TheScreenShowsTheSecondLevelBesideItsHeading) {
    FunctionMenuHost host(main_.get(), ctx_);
    CMenuDlg* menu = openButton3Menu(host);
    ASSERT_NE(menu, nullptr);
    const RowGeometry g = menu->rowGeometry();

    // Heading 7 opens the six mouse functions.
    ASSERT_TRUE(Pointer(menu->mapToGlobal(QPoint(20, 6 * g.itemHeight + 5)), false));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return menu->subMenu() != nullptr && menu->subMenu()->isVisible(); }, kWait));
    CSubMenuDlg* sub = menu->subMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub, kWait));
    const RowGeometry sg = sub->rowGeometry();
    const int hovered = 2;
    ASSERT_TRUE(Pointer(sub->mapToGlobal(QPoint(20, (hovered - 1) * sg.itemHeight + 5)), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.state().subMenuHover() == hovered; }, kWait));
    ExpectRowsOnScreen(*sub, sg, host.state().subMenuRows(), hovered,
                       *pictures_.load(kSkinFolder, skin_pictures::SubMenuNormal),
                       *pictures_.load(kSkinFolder, skin_pictures::SubMenuOver));
}

TEST_F(PopupsX11Test, TheScreenShowsTheWarningWithTheHoveredButton) {
    const auto normal = pictures_.load(kSkinFolder, skin_pictures::WarningNormal);
    const auto over = pictures_.load(kSkinFolder, skin_pictures::WarningOver);
    const auto mask = pictures_.load(kSkinFolder, skin_pictures::WarningMask);
    ASSERT_TRUE(normal && over && mask);
    const QRegion outline = BuildMaskRegion(*mask);
    const QRect confirm = ToRect(layout_.warningSpots[0]);
    const QRect cancel = ToRect(layout_.warningSpots[1]);
    ASSERT_NE(normal->copy(cancel), over->copy(cancel));

    WarningDlg dialog(main_.get(), ctx_, QPoint(100, 120));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kWait));
    ASSERT_TRUE(Pointer(dialog.mapToGlobal(cancel.center()), false));

    // The ends of both buttons (their labels are centred) lie inside the outline.
    const ExpectedPicture expected{*normal, *over, cancel};
    std::vector<QRect> bands;
    for (const QRect& button : {confirm, cancel}) {
        bands.push_back(button.adjusted(2, 2, -(button.width() - 20), -2));
        bands.push_back(button.adjusted(button.width() - 20, 2, -2, -2));
    }
    for (const QRect& band : bands)
        ASSERT_TRUE(outline.contains(band)) << "the shipped mask keeps the buttons";
    const QImage screen = SettledScreen(dialog, expected, bands);
    ASSERT_FALSE(screen.isNull()) << "the root window's image could not be read";
    for (const QRect& band : bands)
        EXPECT_EQ(Mismatches(screen, expected, band), "");
    // Every label is red; the hovered button's picture changes beneath it.
    EXPECT_GT(CountText(screen, confirm).red, 10);
    EXPECT_GT(CountText(screen, cancel).red, 10);
}

// With the window at the screen's right or bottom edge the program's own
// placement keeps every popup on the screen and off what opened it: the
// second level left of the first, the first level above its field.
TEST_F(PopupsX11Test, AtTheScreensEdgesThePopupsOpenOnTheSideWithRoom) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect field = ToRect(layout_.mainSpots[kFirstButtonSpot + 2]);
    const RowGeometry rows = MenuRowGeometry(SizeOf(*pictures_.load(kSkinFolder, skin_pictures::MenuMask)));
    const RowGeometry subRows =
        SubMenuRowGeometry(SizeOf(*pictures_.load(kSkinFolder, skin_pictures::SubMenuMask)));
    const int menuHeight = PopupHeight(rows, kMenuRows);
    const struct {
        const char* where;
        QPoint window;  // the main window's top-left corner
        bool subOnLeft; // the second level lies left of the first
        bool menuAbove; // the first level lies above the field
    } cases[] = {
        {"room everywhere", {0, 0}, false, false},
        {"at the right edge",
         {screen.right() + 1 - field.x() - rows.itemWidth - subRows.itemWidth / 2, 0},
         true,
         false},
        {"at the bottom edge", {0, screen.bottom() + 1 - field.bottom() - 1 - menuHeight / 2}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        main_->move(c.window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return main_->pos() == c.window; }, kWait));
        FunctionMenuHost host(main_.get(), ctx_);
        CMenuDlg* menu = openButton3Menu(host);
        ASSERT_NE(menu, nullptr);
        const QRect globalField(main_->mapToGlobal(field.topLeft()), field.size());
        const QRect menuRect = menu->geometry();
        EXPECT_TRUE(screen.contains(menuRect));
        EXPECT_FALSE(menuRect.intersects(globalField)) << "the first level covers its field";
        EXPECT_EQ(menuRect.bottom() < globalField.top(), c.menuAbove);

        // The pointer rests on heading 8: its group opens beside, not over it.
        const QPoint heading = menu->mapToGlobal(QPoint(20, 7 * rows.itemHeight + rows.itemHeight / 2));
        ASSERT_TRUE(Pointer(heading, false));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return menu->subMenu() != nullptr && menu->subMenu()->isVisible(); }, kWait));
        const QRect subRect = menu->subMenu()->geometry();
        EXPECT_TRUE(screen.contains(subRect));
        EXPECT_FALSE(subRect.intersects(menuRect)) << "the second level covers rows of the first";
        EXPECT_EQ(subRect.right() < menuRect.left(), c.subOnLeft);
        // The pointer stays on the heading that opened it.
        QTest::qWait(100);
        EXPECT_EQ(host.state().menuHover(), 8);
        host.close();
    }
}

} // namespace
} // namespace tq580::gui
