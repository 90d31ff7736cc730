/*
 * Exercises the event list's in-place line editor as the advanced page wires it to the macro
 * editor. The fixture shows a dialog with the list and a second field, fills a store with one
 * three-event macro and shows the editor's lines. A right-click plus "Modify Delay" opens the
 * editor, and each end of an edit goes through EndDelayEdit before the list is redrawn from the
 * model. So a line always shows what the store kept, not what was typed. Some tests drop that link
 * to watch the list's own signals, or end edits by resizing and scrolling.
 */
#include "gui/editable_list_box.h"

#include "macros/macro_editor.h"
#include "tests/common/qt_application.h"

#include <QDialog>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tq580 {
namespace {

using gui::CEditableListBox;
using Lines = std::vector<std::string>;

// A dialog holding an event list and a second focusable field, wired to the
// macro editor as the advanced page wires them: the end of a line edit goes
// to EndDelayEdit and the list shows the model's lines again.
class EventListEdit : public ::testing::Test {
  protected:
    // The window must really be active: the focus checks and the focus-loss ending below depend on
    // it.
    void SetUp() override {
        test::EnsureApplication();
        dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        list = new CEditableListBox(dialog.get());
        other = new QLineEdit(dialog.get());
        layout->addWidget(list);
        layout->addWidget(other);
        dialog->resize(240, 320);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

        // Three events give five lines, event, delay, event, delay, event, as the first test
        // expects; the last event's delay is not listed.
        store.userMacroCount = 1;
        store.userMacros[0].name = "m";
        store.userMacros[0].eventCount = 3;
        store.userMacros[0].events[0] = {4, kPress, 30};
        store.userMacros[0].events[1] = {4, kRelease, 45};
        store.userMacros[0].events[2] = {5, kPress, 30};
        RefreshMacroList(editor, store);
        Show();
        // Kept so a test can disconnect it and watch the list alone, with the store untouched.
        handler = QObject::connect(list, &CEditableListBox::lineEditEnded,
                                   [this](int line, bool keep, const QString& text) {
                                       EndDelayEdit(editor, store, line, keep, text.toStdString());
                                       Show();
                                   });
    }

    // Redraws from the editor's model lines, so a refused or escaped text is replaced by the
    // stored delay's text.
    void Show() { list->setLines(editor.eventLines, editor.eventListSelection); }

    // A right-click on `line` and "Modify Delay": the line editor opens.
    void OpenDelayEditor(int line) {
        EventListClick click{0, 0, 200, 400, 0, 10, 16 * line + 8, 16};
        OpenEventMenu(editor, click);
        const auto target = ModifyDelay(editor);
        ASSERT_TRUE(target);
        ASSERT_TRUE(list->beginEdit(*target));
        ASSERT_NE(list->lineEditor(), nullptr);
    }

    std::unique_ptr<QDialog> dialog;
    QMetaObject::Connection handler; // the page's: line edit ended -> EndDelayEdit
    CEditableListBox* list = nullptr;
    QLineEdit* other = nullptr;
    MacroStore store;
    MacroEditor editor;
};

TEST_F(EventListEdit, OpensOverTheLineWithItsTextSelected) {
    EXPECT_EQ(list->lines(), (Lines{"[↓]A", "    30ms", "[↑]A", "    45ms", "[↓]B"}));
    OpenDelayEditor(1);
    gui::CEditHelper* editor_ = list->lineEditor();
    EXPECT_EQ(list->editedItem(), 1);
    EXPECT_EQ(editor_->text(), "    30ms");
    EXPECT_EQ(editor_->selectedText(), "    30ms");
    EXPECT_TRUE(editor_->hasFocus());
    EXPECT_EQ(editor_->font(), list->font());
    const QRect line = list->visualItemRect(list->item(1));
    EXPECT_EQ(editor_->geometry(), line.adjusted(0, -2, 0, 2));

    EXPECT_FALSE(list->beginEdit(7));
    EXPECT_EQ(list->lineEditor(), nullptr) << "the open edit ended, kept";
    EXPECT_EQ(list->editedItem(), -1);
}

TEST_F(EventListEdit, StoresOnlyGoodDelays) {
    enum class End { Enter, KeypadEnter, Escape, FocusLoss };
    struct Case {
        const char* typed;
        End end;
        std::uint16_t stored;
    };
    // `stored` is event 1's delay afterwards; each case starts at 45, so 45 means the text was
    // refused or discarded.
    const Case cases[] = {
        {"120", End::Enter, 120},
        {"250ms", End::KeypadEnter, 250},
        {"65535", End::FocusLoss, 65535},
        {"999", End::Escape, 45},
        {"", End::Enter, 45},
        {"70000", End::Enter, 45},
        {"abc", End::FocusLoss, 45},
        {"-3", End::Enter, 45},
        {"12x", End::Enter, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reset and redraw so one case's stored value cannot leak into the next.
        store.userMacros[0].events[1].delayMs = 45;
        RebuildEventList(editor, store, 0);
        Show();
        OpenDelayEditor(3);
        QSignalSpy ended(list, &CEditableListBox::lineEditEnded);
        gui::CEditHelper* lineEditor = list->lineEditor();
        // Ctrl+A then Delete empties the editor, whose text opens selected.
        QTest::keyClick(lineEditor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(lineEditor, Qt::Key_Delete);
        QTest::keyClicks(lineEditor, c.typed);
        switch (c.end) {
        case End::Enter:
            QTest::keyClick(lineEditor, Qt::Key_Return);
            break;
        case End::KeypadEnter:
            QTest::keyClick(lineEditor, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case End::Escape:
            QTest::keyClick(lineEditor, Qt::Key_Escape);
            break;
        case End::FocusLoss:
            // Moving the focus to the other field ends the edit as kept.
            other->setFocus(Qt::MouseFocusReason);
            break;
        }
        // However it ends, each edit sends exactly one end signal.
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(list->lineEditor(), nullptr);
        EXPECT_EQ(store.userMacros[0].events[1].delayMs, c.stored);
        EXPECT_EQ(store.userMacros[0].events[0].delayMs, 30) << "only the edited delay";
        EXPECT_EQ(list->item(3)->text().toStdString(), DelayLineText(c.stored));
        EXPECT_TRUE(dialog->isVisible()) << "Enter and Esc never close the window";
    }
}

TEST_F(EventListEdit, KeptTextReplacesTheLineAndAnnouncesIt) {
    // Without the page's handler, the list's own text change is what stays on the line.
    QObject::disconnect(handler);
    QSignalSpy changed(list, &CEditableListBox::lineTextChanged);
    QSignalSpy ended(list, &CEditableListBox::lineEditEnded);
    ASSERT_TRUE(list->beginEdit(1));
    list->lineEditor()->setText("    31ms");
    list->endEdit(true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);
    // The change carries the line index and the text it had before.
    EXPECT_EQ(changed[0][1].toString(), "    30ms");
    EXPECT_EQ(list->item(1)->text(), "    31ms");
    ASSERT_EQ(ended.count(), 1);
    // The end's second argument is the keep flag.
    EXPECT_EQ(ended[0][1].toBool(), true);

    ASSERT_TRUE(list->beginEdit(1));
    list->endEdit(true); // unchanged text: no change announced
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ended.count(), 2);
    list->endEdit(true); // nothing open: nothing
    EXPECT_EQ(ended.count(), 2);
}

TEST_F(EventListEdit, ResizingOrScrollingEndsTheEditKeepingTheText) {
    QSignalSpy ended(list, &CEditableListBox::lineEditEnded);
    OpenDelayEditor(1);
    list->lineEditor()->setText("77");
    // A resize ends the edit as kept, so the handler stores "77", which has no "ms".
    list->resize(list->width() + 10, list->height());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(store.userMacros[0].events[0].delayMs, 77);

    QObject::disconnect(handler);
    // Two hundred lines give the scroll bar a range to move in.
    std::vector<std::string> many(200, "    5ms");
    list->setLines(many, 0);
    ASSERT_TRUE(list->beginEdit(0));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_EQ(list->lineEditor(), nullptr);
    EXPECT_EQ(ended.count(), 2);
    EXPECT_EQ(ended[1][0].toInt(), 0);
}

} // namespace
} // namespace tq580
