// The marks of modal dialogs, offscreen, with a recording stand-in for the
// compositor's side: a modal dialog of a shown window is marked once per
// surface, before its first paint (mutter places a window at its first
// picture); its surface is forgotten when it hides or closes, and a new
// surface of the next show is marked again; other windows are left alone.
// Qt's offscreen windows have no surface of their own: each test window
// carries the one the test gives it.
#include "gui/modal_dialogs.h"
#include "tests/common/qt_application.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tq580::test {
namespace {

using gui::ModalDialogMarks;

// What reached the compositor's side and the dialogs, in order.
struct Log {
    std::vector<std::string> lines;
};

class RecordingSurfaces final : public DialogSurfaces {
  public:
    explicit RecordingSurfaces(Log& log) : log_(log) {}
    void markModal(void* surface) override { log_.lines.push_back("mark " + Name(surface)); }
    void forget(void* surface) override { log_.lines.push_back("forget " + Name(surface)); }
    static std::string Name(void* surface) { return std::to_string(reinterpret_cast<quintptr>(surface)); }

  private:
    Log& log_;
};

class PaintedDialog final : public QDialog {
  public:
    PaintedDialog(QWidget* parent, Log& log) : QDialog(parent), log_(log) { resize(200, 100); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (log_.lines.empty() || log_.lines.back() != "paint") log_.lines.push_back("paint");
        QDialog::paintEvent(event);
    }

  private:
    Log& log_;
};

// The surface a test gave the window (0: none).
void* SurfaceOf(QWindow& window) {
    return reinterpret_cast<void*>(window.property("surface").value<quintptr>());
}

class ModalDialogMarksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        parent_ = std::make_unique<QWidget>();
        marks_ = std::make_unique<ModalDialogMarks>(std::make_unique<RecordingSurfaces>(log_), SurfaceOf);
        parent_->resize(400, 300);
        parent_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
        log_.lines.clear();
    }

    // Shows `dialog` with the surface `surface` until it painted.
    void show(QWidget& dialog, quintptr surface) {
        dialog.winId(); // its window, to carry the surface
        dialog.windowHandle()->setProperty("surface", surface);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(20);
    }

    Log log_;
    std::unique_ptr<QWidget> parent_; // the window the dialogs belong to
    std::unique_ptr<ModalDialogMarks> marks_;
};

TEST_F(ModalDialogMarksTest, AModalDialogIsMarkedBeforeItsFirstPaintOncePerShow) {
    PaintedDialog dialog(parent_.get(), log_);
    dialog.setModal(true);
    show(dialog, 1);
    // More exposes of the same surface mark nothing more.
    dialog.resize(260, 120);
    dialog.update();
    QTest::qWait(20);
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"mark 1", "paint"}));

    // Hidden, its surface is forgotten; the next show's surface is marked.
    log_.lines.clear();
    dialog.hide();
    show(dialog, 2);
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"forget 1", "mark 2", "paint"}));
}

TEST_F(ModalDialogMarksTest, AClosedDialogOrTheMarksEndingForgetsItsSurface) {
    {
        auto dialog = std::make_unique<PaintedDialog>(parent_.get(), log_);
        dialog->setModal(true);
        show(*dialog, 3);
        dialog.reset(); // deleted while shown
    }
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"mark 3", "paint", "forget 3"}));

    log_.lines.clear();
    PaintedDialog dialog(parent_.get(), log_);
    dialog.setModal(true);
    show(dialog, 4);
    marks_.reset();
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"mark 4", "paint", "forget 4"}));
}

// Windows that are not a modal dialog of a shown window keep the
// compositor's ordinary placement.
TEST_F(ModalDialogMarksTest, OtherWindowsAreLeftAlone) {
    struct Case {
        const char* what;
        Qt::WindowFlags flags;
        bool modal;
        bool parented;
        bool parentShown;
    };
    const Case cases[] = {
        {"a dialog that is not modal", Qt::Dialog, false, true, true},
        {"a modal dialog of a hidden window", Qt::Dialog, true, true, false},
        {"a modal dialog of no window", Qt::Dialog, true, false, true},
        {"a popup", Qt::Popup, true, true, true},
        {"a tool window", Qt::Tool, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parent_->setVisible(c.parentShown);
        log_.lines.clear();
        {
            PaintedDialog window(c.parented ? parent_.get() : nullptr, log_);
            window.setWindowFlags(c.flags);
            window.setModal(c.modal);
            show(window, 5);
        }
        EXPECT_EQ(log_.lines, (std::vector<std::string>{"paint"}));
    }
}

} // namespace
} // namespace tq580::test
