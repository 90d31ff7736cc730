// Work queued behind a window's first frame runs once, after the first paint
// is done, at once for a window that is not shown, and after its limit for
// a shown window that never paints.
#include "gui/after_first_frame.h"
#include "tests/common/qt_application.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

namespace tq580::gui {
namespace {

class CountingWindow final : public QWidget {
  public:
    int paintsStarted = 0;
    int paintsDone = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        ++paintsStarted;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::darkGray);
        ++paintsDone;
    }
};

class AfterFirstFrameTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
};

TEST_F(AfterFirstFrameTest, RunsOnceAfterTheFirstPaintOfAShownWindow) {
    CountingWindow window;
    window.resize(120, 80);
    window.show();
    int runs = 0;
    int paintsWhenRun = -1;
    AfterFirstFrame(window, [&] {
        ++runs;
        paintsWhenRun = window.paintsDone;
    });
    QCoreApplication::processEvents(); // nothing painted yet, nothing run
    if (window.paintsStarted == 0) {
        EXPECT_EQ(runs, 0);
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(runs, 1);
    EXPECT_EQ(paintsWhenRun, 1); // the first paint done, before any other
    window.update();
    QTRY_COMPARE(window.paintsDone, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST_F(AfterFirstFrameTest, RunsAtOnceForAWindowThatIsNotShown) {
    CountingWindow window;
    int runs = 0;
    AfterFirstFrame(window, [&] { ++runs; });
    EXPECT_EQ(runs, 0); // on the next turn of the loop, not inside the call
    QTRY_COMPARE(runs, 1);
    EXPECT_EQ(window.paintsStarted, 0);
}

// Eats the window's paints, as a desktop that never exposes it would leave it.
class PaintEater final : public QObject {
  protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

TEST_F(AfterFirstFrameTest, RunsOnceAfterItsLimitWhenAShownWindowNeverPaints) {
    CountingWindow window;
    window.resize(120, 80);
    int runs = 0;
    AfterFirstFrame(
        window, [&] { ++runs; }, std::chrono::milliseconds(100));
    PaintEater eater; // installed last, so it sees each paint before the watch
    window.installEventFilter(&eater);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(runs, 1);
    EXPECT_EQ(window.paintsStarted, 0);
    window.removeEventFilter(&eater);
    window.update();
    QTRY_COMPARE(window.paintsDone, 1);
    QTest::qWait(150);
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace tq580::gui
