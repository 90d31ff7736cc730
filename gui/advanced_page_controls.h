#pragma once
// The advanced page's four child controls: the repeat-count and macro-name
// edits and the macro and event lists, white text on black in the language's
// font, at the layout's control rectangles. They exist only while the page is
// shown: made when it is entered, destroyed when it is left.
#include "macros/macro_editor.h"
#include "skin/skin_layout.h"

#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QFont;
class QWidget;

namespace tq580::gui {

class AdvancedPageControls : public QObject {
    Q_OBJECT
  public:
    // Creates, in this order and with `parent` as their parent:
    // LoopCountEdit, MacroNameEdit, MacroList, EventList.
    AdvancedPageControls(QWidget* parent, const SkinLayout& layout, const QFont& font);
    // Destroys them in the same order.
    ~AdvancedPageControls() override;

    // Mirrors the editor's texts, selections and counters.
    void show(const MacroEditor& editor);

    // What the user typed.
    std::string macroNameText() const;
    std::string loopCountText() const;

    QLineEdit* loopCountEdit() const { return loopCount_; }
    QLineEdit* macroNameEdit() const { return macroName_; }
    QListWidget* macroList() const { return macroList_; }
    QListWidget* eventList() const { return eventList_; }

  signals:
    // The user selected a row of the macro list (-1: none).
    void macroSelected(int index);

  private:
    QPointer<QLineEdit> loopCount_;
    QPointer<QLineEdit> macroName_;
    QPointer<QListWidget> macroList_;
    QPointer<QListWidget> eventList_;
    bool mirroring_ = false; // selections set by show() are not the user's
};

} // namespace tq580::gui
