/*
 * Checks the key filter the main window installs, on a live dialog with a default button, a name
 * field, an editable list and an F10 shortcut. Escape, Enter and F10 must neither close the dialog
 * nor fire the shortcut, while typed text still reaches the focused field. The fixture builds and
 * activates the dialog before each test and installs the filter last; resetting it mid-test shows
 * the shortcut would fire without it. Two further tests check that the list's line editor and a
 * focus key capture still receive Escape and Enter. A table test fixes how KeyMessageOf turns a
 * key event into a key code and kind.
 */
#include "gui/window_key_filter.h"

#include "gui/editable_list_box.h"
#include "gui/focus_key_capture.h"
#include "tests/common/qt_application.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tq580 {
namespace {

// A dialog with a default button, the name field, an event list and a F10
// shortcut, filtered as the main window filters its keys.
class WindowKeys : public ::testing::Test {
  protected:
    // The filter is made last, over finished widgets. The dialog is shown and made active before
    // any key is sent, because a shortcut in the default window context acts only while its window
    // is active. Focus starts in the name field.
    void SetUp() override {
        test::EnsureApplication();
        dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        name = new QLineEdit(dialog.get());
        list = new gui::CEditableListBox(dialog.get());
        auto* button = new QPushButton("OK", dialog.get());
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, dialog.get(), &QDialog::accept);
        layout->addWidget(name);
        layout->addWidget(list);
        layout->addWidget(button);
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F10), dialog.get());
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++f10Shortcuts; });
        filter = std::make_unique<gui::WindowKeyFilter>(dialog.get());
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        name->setFocus();
    }

    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<gui::WindowKeyFilter> filter;
    QLineEdit* name = nullptr;
    gui::CEditableListBox* list = nullptr;
    int f10Shortcuts = 0;
};

TEST_F(WindowKeys, EscEnterAndF10AreTakenTextArrives) {
    QTest::keyClicks(name, "yay");
    EXPECT_EQ(name->text(), "yay") << "y is F10's code only as text";
    QTest::keyClick(name, Qt::Key_F10);
    EXPECT_EQ(f10Shortcuts, 0);
    // Escape would reject the dialog and Return would click the default button. With the filter
    // neither happens, so the dialog stays shown and its result keeps its initial 0.
    QTest::keyClick(name, Qt::Key_Escape);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "neither rejected nor accepted";
    EXPECT_EQ(dialog->result(), 0);

    filter.reset();
    QTest::keyClick(name, Qt::Key_F10);
    EXPECT_EQ(f10Shortcuts, 1) << "without the filter the shortcut fires (the test can tell)";
}

TEST_F(WindowKeys, TheLineEditorStillEndsOnReleases) {
    // The editor opens on the list's second line (index 1). lineEditEnded carries the outcome as
    // argument 1 and the text as argument 2. Escape must end the first edit as discarded, and
    // Enter the second with "45", without closing the dialog.
    list->setLines({"[↓]A", "    30ms", "[↑]A"}, 1);
    QSignalSpy ended(list, &gui::CEditableListBox::lineEditEnded);
    ASSERT_TRUE(list->beginEdit(1));
    QTest::keyClicks(list->lineEditor(), "99");
    QTest::keyClick(list->lineEditor(), Qt::Key_Escape);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended[0][1].toBool()) << "discarded";
    ASSERT_TRUE(list->beginEdit(1));
    QTest::keyClicks(list->lineEditor(), "45");
    QTest::keyClick(list->lineEditor(), Qt::Key_Enter);
    ASSERT_EQ(ended.count(), 2);
    EXPECT_TRUE(ended[1][1].toBool());
    EXPECT_EQ(ended[1][2].toString(), "45");
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(WindowKeys, ARecordingInTheWindowGetsEscAndEnter) {
    gui::FocusKeyCapture capture(dialog.get());
    std::vector<CapturedKey> keys;
    ASSERT_TRUE(capture.start([&](const CapturedKey& key) { keys.push_back(key); }));
    for (const quint32 xKeycode : {9u, 36u}) { // Esc, Enter
        // Each event carries its X keycode as the native scan code, as a real key press does, and
        // is sent straight to the name field. The capture, not the dialog, must receive both keys,
        // as codes 27 and 13.
        QKeyEvent press(QEvent::KeyPress, xKeycode == 9 ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier,
                        xKeycode, 0, 0);
        QApplication::sendEvent(name, &press);
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].vk, 27);
    EXPECT_EQ(keys[1].vk, 13);
    EXPECT_TRUE(dialog->isVisible());
}

TEST(WindowKeyMessages, ComeFromTheKeycodeOrTheSpecialKeys) {
    struct Case {
        QEvent::Type type;
        int key;
        quint32 xKeycode;
        std::optional<std::uint32_t> vk;
        KeyMessageKind kind;
    };
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Y, 29, 89, KeyMessageKind::KeyDown},
        {QEvent::KeyRelease, Qt::Key_Y, 29, 89, KeyMessageKind::KeyUp},
        {QEvent::KeyPress, Qt::Key_Escape, 0, 27, KeyMessageKind::KeyDown},
        {QEvent::KeyPress, Qt::Key_Enter, 0, 13, KeyMessageKind::KeyDown},
        {QEvent::ShortcutOverride, Qt::Key_F10, 0, 121, KeyMessageKind::KeyDown},
        {QEvent::KeyPress, Qt::Key_F10, 76, 121, KeyMessageKind::KeyDown},
        {QEvent::KeyPress, Qt::Key_Y, 0, std::nullopt, KeyMessageKind::KeyDown},
    };
    // Y with its keycode gives KeyDown on press and KeyUp on release, with the same code. Without
    // a keycode only Escape, Enter and F10 still give a message, F10 also from a ShortcutOverride
    // event, and plain Y gives none.
    for (const Case& c : cases) {
        const QKeyEvent event(c.type, c.key, Qt::NoModifier, c.xKeycode, 0, 0);
        const auto message = gui::KeyMessageOf(event);
        ASSERT_EQ(message.has_value(), c.vk.has_value()) << c.key;
        if (!message) continue;
        EXPECT_EQ(message->keyCode, *c.vk);
        EXPECT_EQ(message->kind, c.kind);
    }
}

} // namespace
} // namespace tq580
