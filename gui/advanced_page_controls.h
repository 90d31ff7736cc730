#pragma once
// The advanced page's four child controls: the repeat-count and macro-name
// edits, the macro list and the event list with its in-place delay editor,
// white text on black in the language's font, at the layout's control
// rectangles. They exist only while the page is shown: made when it is
// entered, destroyed when it is left.
#include "gui/editable_list_box.h"
#include "macros/macro_editor.h"
#include "skin/skin_layout.h"
#include "skin/window_fit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <string>

class QFont;
class QWidget;

namespace tq580::gui {

class AdvancedPageControls : public QObject {
    Q_OBJECT
  public:
    // Creates, in this order and with `parent` as their parent:
    // LoopCountEdit, MacroNameEdit, MacroList, EventList, at the layout's
    // rectangles drawn at `scale`.
    AdvancedPageControls(QWidget* parent, const SkinLayout& layout, const QFont& font,
                         WindowScale scale = {});
    // Destroys them in the same order.
    ~AdvancedPageControls() override;

    // Mirrors the editor's texts, selections and counters. A delay edit still
    // open is dropped unreported: the lines it was opened on are replaced.
    // While a recording runs the macro list takes no clicks, so the macro
    // being recorded stays the one shown. A name the user typed stays until
    // the editor shows another name (another macro selected, added, deleted
    // or loaded): a refused Add, a save or an edit of the events keeps it.
    void show(const MacroEditor& editor);

    // Ends an open delay edit as a loss of focus would (the text kept), with
    // delayEditEnded; nothing when none is open.
    void endDelayEdit();

    // Moves the four to the layout's rectangles drawn at `scale`.
    void place(const SkinLayout& layout, WindowScale scale);
    // The language's font for all four (and a line editor opened later).
    void setFont(const QFont& font);
    // What the event list's delay editor says when Enter finds a text that is
    // no delay: it then stays open, in red, with this as its tip.
    void setDelayRule(const QString& rule);

    // What the user typed.
    std::string macroNameText() const;
    std::string loopCountText() const;

    // What a right-click on the event list computes its line from: the
    // list's client area in global pixels (right and bottom exclusive), its
    // top visible line and its line height.
    struct EventListGeometry {
        QRect clientArea;
        int topLine = 0;
        int lineHeight = 0;
    };
    EventListGeometry eventListGeometry() const;

    QLineEdit* loopCountEdit() const { return loopCount_; }
    QLineEdit* macroNameEdit() const { return macroName_; }
    QListWidget* macroList() const { return macroList_; }
    CEditableListBox* eventList() const { return eventList_; }

  signals:
    // The user selected a row of the macro list (-1: none).
    void macroSelected(int index);
    // The delay edit of `line` ended (keep: the typed text is meant).
    void delayEditEnded(int line, bool keep, const QString& text);
    // The right button was released over the event list, at `global`.
    void eventListRightReleased(QPoint global);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QLineEdit> loopCount_;
    QPointer<QLineEdit> macroName_;
    QPointer<QListWidget> macroList_;
    QPointer<CEditableListBox> eventList_;
    bool mirroring_ = false; // selections and edits ended by show() are not the user's
    std::string shownName_;  // the editor's name text at the last mirror
};

} // namespace tq580::gui
