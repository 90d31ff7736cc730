/*
 * Checks that a started key capture on one window takes every key sent to that window's widgets,
 * ahead of the widgets and its shortcuts. It reports each key as a virtual-key code and a down
 * flag. Another window, and the same window after stop or destruction, gets its keys as usual.
 * Keys are built by hand with X keycodes, since that is what the capture sees from the platform. A
 * capture whose window is gone refuses to start and gives an error text.
 */
#include "gui/focus_key_capture.h"

#include "tests/common/qt_application.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tq580 {
namespace {

// X keycodes (Linux key code + 8) as the xcb and Wayland platforms report them.
constexpr quint32 kXKeyA = 38, kXKeyY = 29, kXKeyEsc = 9;

// A dialog with a name field that has the focus, and a second window.
class FocusCapture : public ::testing::Test {
  protected:
    // The dialog must be the active window with the name field focused, so that it counts as the
    // focused window. The second window is a separate top-level that is never shown.
    void SetUp() override {
        test::EnsureApplication();
        dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        name = new QLineEdit(dialog.get());
        layout->addWidget(name);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        name->setFocus();
        otherWindow = std::make_unique<QLineEdit>();
    }

    // A key as the platform delivers it to the focused widget.
    static void Key(QWidget* target, QEvent::Type type, int key, quint32 xKeycode, const QString& text,
                    bool autoRepeat = false) {
        // Only the native scan code is set; the native virtual key and modifiers are 0.
        QKeyEvent event(type, key, Qt::NoModifier, xKeycode, 0, 0, text, autoRepeat);
        // Delivered at once through the event filters, so the callback has run before this
        // returns.
        QApplication::sendEvent(target, &event);
    }
    static void Tap(QWidget* target, int key, quint32 xKeycode, const QString& text) {
        Key(target, QEvent::KeyPress, key, xKeycode, text);
        Key(target, QEvent::KeyRelease, key, xKeycode, text);
    }

    KeyCapture::KeyCallback Log() {
        return [this](const CapturedKey& key) { keys.push_back(key); };
    }

    std::unique_ptr<QDialog> dialog;
    QLineEdit* name = nullptr;
    std::unique_ptr<QLineEdit> otherWindow;
    std::vector<CapturedKey> keys;
};

TEST_F(FocusCapture, TakesTheWindowsKeysBeforeItsWidgets) {
    gui::FocusKeyCapture capture(dialog.get());
    EXPECT_EQ(capture.reach(), CaptureReach::FocusedWindow);
    ASSERT_TRUE(capture.start(Log()));
    EXPECT_FALSE(capture.start(Log())) << "already started";

    Tap(name, Qt::Key_A, kXKeyA, "a");
    Key(name, QEvent::KeyPress, Qt::Key_A, kXKeyA, "a");
    Key(name, QEvent::KeyRelease, Qt::Key_A, kXKeyA, "a", true); // auto-repeat: release, then press
    Key(name, QEvent::KeyPress, Qt::Key_A, kXKeyA, "a", true);
    Key(name, QEvent::KeyRelease, Qt::Key_A, kXKeyA, "a");
    Tap(dialog.get(), Qt::Key_Escape, kXKeyEsc, "\x1b");
    // Volume Up with scan code 123 has no virtual-key code: it is neither logged nor passed on.
    Tap(name, Qt::Key_VolumeUp, 123, ""); // no virtual-key code: swallowed, not delivered
    Tap(otherWindow.get(), Qt::Key_A, kXKeyA, "a");

    // Traced: the tap gives A down and up. The press gives down, the auto-repeat release is
    // dropped, the auto-repeat press gives down, and the release gives up. Esc gives 27 down and
    // up; volume and the other window give nothing.
    const std::vector<std::pair<std::uint8_t, bool>> expected = {
        {65, true}, {65, false}, {65, true}, {65, true}, {65, false}, {27, true}, {27, false},
    };
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].vk, expected[i].first) << i;
        EXPECT_EQ(keys[i].down, expected[i].second) << i;
    }
    EXPECT_TRUE(name->text().isEmpty()) << "the name field saw no key";
    EXPECT_TRUE(dialog->isVisible()) << "Esc did not close the window";
    EXPECT_EQ(otherWindow->text(), "a") << "another window is not captured";

    capture.stop();
    Tap(name, Qt::Key_Y, kXKeyY, "y");
    EXPECT_EQ(name->text(), "y") << "after stop the window has its keys again";
    EXPECT_EQ(keys.size(), expected.size());
}

TEST_F(FocusCapture, ShortcutsDoNotFireWhileCapturing) {
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F10), dialog.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    {
        gui::FocusKeyCapture capture(dialog.get());
        capture.start(Log());
        // keyClick passes the shortcut map, as a real key would.
        QTest::keyClick(name, Qt::Key_F10); // through the shortcut map, as the platform does
        EXPECT_EQ(fired, 0);
    } // destroyed while started: stops
    QTest::keyClick(name, Qt::Key_F10);
    EXPECT_EQ(fired, 1);
}

TEST_F(FocusCapture, WithoutAWindowItCannotStart) {
    auto window = std::make_unique<QWidget>();
    gui::FocusKeyCapture capture(window.get());
    // The window is destroyed before start, so the capture has no window to hook.
    window.reset();
    EXPECT_FALSE(capture.start(Log()));
    EXPECT_FALSE(capture.error().empty());
}

} // namespace
} // namespace tq580
