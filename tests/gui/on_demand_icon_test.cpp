// The window's icon decoded when asked for: every size the files hold, each
// pixmap from the right file (scaled down to fit a size between two), and
// decoded anew at each ask, none kept.
#include "gui/on_demand_icon.h"
#include "tests/common/qt_application.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace tq580::gui {
namespace {

const QString kPattern = QStringLiteral(TQ580_SOURCE_DIR "/resources/icons/tq580-%1.png");

QImage FileImage(int side) {
    return QImage(kPattern.arg(side)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class OnDemandIconTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
};

TEST_F(OnDemandIconTest, GivesEachSizeFromItsFileAndOthersFromTheNextLarger) {
    // 99 has no file: left out.
    const QIcon icon = OnDemandIcon(kPattern, {256, 16, 48, 99, 32});
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {256, 256}}));
    const struct {
        QSize asked;
        int file; // the picture it comes from
        QSize given;
    } cases[] = {
        {{16, 16}, 16, {16, 16}},      {{32, 32}, 32, {32, 32}}, {{48, 48}, 48, {48, 48}},
        {{256, 256}, 256, {256, 256}}, {{40, 40}, 48, {40, 40}}, {{8, 8}, 16, {8, 8}},
        {{512, 512}, 256, {256, 256}}, {{64, 32}, 32, {32, 32}}, {{20, 60}, 32, {20, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.asked.width() << "x" << c.asked.height());
        EXPECT_EQ(icon.actualSize(c.asked), c.given);
        const QPixmap pixmap = icon.pixmap(c.asked);
        ASSERT_EQ(pixmap.size(), c.given);
        QImage want = FileImage(c.file);
        if (want.size() != c.given)
            want = want.scaled(c.given, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(Pixels(pixmap), want);
    }
    // A copy of the icon (as a window keeps one) draws the same.
    const QIcon copy = icon; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(Pixels(copy.pixmap(32, 32)), FileImage(32));
}

TEST_F(OnDemandIconTest, DecodesAtEachAskAndPaintsCentred) {
    const QIcon icon = OnDemandIcon(kPattern, {16, 32});
    const QPixmap first = icon.pixmap(32, 32);
    const QPixmap second = icon.pixmap(32, 32);
    EXPECT_EQ(Pixels(first), Pixels(second));
    EXPECT_NE(first.cacheKey(), second.cacheKey()) << "a decoded picture was kept";

    QImage canvas(40, 36, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, 40, 36));
    }
    // 32 x 32 centred: 4 pixels in from the left, 2 from the top.
    EXPECT_EQ(canvas.copy(4, 2, 32, 32), FileImage(32));
    EXPECT_EQ(canvas.pixel(0, 0), 0u);

    EXPECT_TRUE(OnDemandIcon(kPattern, {99}).isNull());
    EXPECT_TRUE(OnDemandIcon(kPattern, {99}).pixmap(16, 16).isNull());
}

} // namespace
} // namespace tq580::gui
