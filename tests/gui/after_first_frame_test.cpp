// Work queued behind a window's first frame runs once, after the first paint
// is done, and at once for a window that is not shown.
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

} // namespace
} // namespace tq580::gui
