#pragma once
// `EventList` of the advanced page: a list of text lines with an in-place
// line editor (`CEditHelper`) for typing a new delay.
//
// The edit ends with the release of Enter (kept) or Esc (discarded), when the
// editor loses the focus (kept), and when the list is resized or scrolled
// (kept). Enter on a text the list does not accept (setAcceptedText) leaves
// the editor open, its text red and its tip saying what is accepted. It then emits lineEditEnded; the page
// hands that to EndDelayEdit / CommitDelayEdit (macros/macro_editor.h), which decide what reaches the macro,
// and shows the model's lines again with setLines.
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

namespace tq580::gui {

class CEditHelper final : public QLineEdit {
    Q_OBJECT
  public:
    explicit CEditHelper(QWidget* parent);

    // Red text and `rule` as the tip: Enter found no acceptable text. Typing
    // takes the red away.
    void markRefused(const QString& rule);
    bool refused() const { return refused_; }

  signals:
    // The user ended the edit: keep = the typed text is meant.
    void finished(bool keep);
    // Enter was released (the list decides whether it ends the edit).
    void enterReleased();

  protected:
    // Enter and Esc act on their release; their presses go no further, so a
    // dialog holding the list never closes or accepts on them.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    bool refused_ = false;
};

class CEditableListBox final : public QListWidget {
    Q_OBJECT
  public:
    explicit CEditableListBox(QWidget* parent = nullptr);

    // Shows `lines` (UTF-8) and selects line `selected` (none when out of
    // range); lines already shown stay where they are scrolled. An open edit
    // ends first, kept.
    void setLines(const std::vector<std::string>& lines, int selected);
    std::vector<std::string> lines() const;

    // Opens the line editor over `line`: the line's text, all of it selected,
    // with the focus. Returns false (nothing opened) when there is no such
    // line; an edit already open ends first, kept.
    bool beginEdit(int line);

    // Ends an open edit. Kept and different from the line: the line shows
    // the typed text and lineTextChanged is emitted. Then, kept or not,
    // lineEditEnded. Nothing when no edit is open.
    void endEdit(bool keep);

    // What Enter accepts, and what the editor says of a text it does not.
    void setAcceptedText(std::function<bool(const QString&)> accepts, const QString& rule);

    // The line being edited, -1 when none.
    int editedItem() const { return editedItem_; }
    // The open line editor, nullptr when none.
    CEditHelper* lineEditor() const { return editor_; }

  signals:
    void lineTextChanged(int line, const QString& previousText);
    // An edit of `line` ended; `text` is what the editor held.
    void lineEditEnded(int line, bool keep, const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void enterPressed();

    QPointer<CEditHelper> editor_;
    int editedItem_ = -1;
    std::function<bool(const QString&)> accepts_;
    QString rule_;
};

} // namespace tq580::gui
