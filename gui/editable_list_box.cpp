/*
 * Provides a QListWidget whose lines are edited in place by a CEditHelper line edit laid over one
 * line. beginEdit opens the helper. Escape and focus loss reach endEdit, and Enter reaches
 * enterPressed, which checks the text before ending the edit. endEdit writes a kept text back,
 * emits lineTextChanged when the text differs, and always emits lineEditEnded. A resize, a scroll
 * or a new set of lines ends an open edit with its text kept, since the helper would no longer
 * cover its line.
 */
#include "gui/editable_list_box.h"

#include "skin/qt/colour.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QToolTip>

namespace tq580::gui {
namespace {

bool IsEnter(int key) {
    // Both the main Return key and the keypad's Enter count.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

CEditHelper::CEditHelper(QWidget* parent) : QLineEdit(parent) {
    setFrame(true);
    connect(this, &QLineEdit::textEdited, this, [this] {
        // The first edit after a refusal restores the default palette and removes the rule's tip.
        if (!refused_) return;
        refused_ = false;
        setPalette(QPalette());
        setToolTip({});
    });
}

void CEditHelper::markRefused(const QString& rule) {
    refused_ = true;
    QPalette red = palette();
    red.setColor(QPalette::Text, ToQColor(kRefusedEntryColour));
    setPalette(red);
    setToolTip(rule);
    // The tip is shown just below the edit's bottom-left corner.
    QToolTip::showText(mapToGlobal(QPoint(0, height())), rule, this);
}

void CEditHelper::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(event->key()) || event->key() == Qt::Key_Escape) {
        // The press is accepted and dropped so it does not reach the list or the window; the
        // helper acts on the release.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CEditHelper::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeated releases go on to QLineEdit. Escape ends the edit unkept; Enter goes through
    // the list's text check.
    if (!event->isAutoRepeat() && (IsEnter(event->key()) || event->key() == Qt::Key_Escape)) {
        event->accept();
        if (event->key() == Qt::Key_Escape)
            emit finished(false);
        else
            emit enterReleased();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void CEditHelper::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Losing focus ends the edit with the text kept.
    emit finished(true);
}

CEditableListBox::CEditableListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

void CEditableListBox::setLines(const std::vector<std::string>& lines, int selected) {
    // Ends any open edit first, because its line may be replaced below.
    endEdit(true);
    // The same lines keep their scroll position; only the selection moves.
    if (this->lines() != lines) {
        clear();
        for (const std::string& line : lines)
            addItem(QString::fromStdString(line));
    }
    if (selected >= 0 && selected < count())
        setCurrentRow(selected);
    else
        setCurrentRow(-1);
}

std::vector<std::string> CEditableListBox::lines() const {
    std::vector<std::string> result;
    for (int i = 0; i < count(); ++i)
        result.push_back(item(i)->text().toStdString());
    return result;
}

bool CEditableListBox::beginEdit(int line) {
    // An open edit is ended before the line is checked, so even a false return closes it.
    endEdit(true);
    QListWidgetItem* target = item(line);
    if (target == nullptr) return false;
    setCurrentRow(line);
    scrollToItem(target);
    editedItem_ = line;
    auto* editor = new CEditHelper(viewport());
    editor_ = editor;
    // The line's rectangle, 2 pixels taller at each side.
    editor->setGeometry(visualItemRect(target).adjusted(0, -2, 0, 2));
    editor->setFont(font());
    editor->setText(target->text());
    editor->selectAll();
    // finished(bool) maps straight onto endEdit(keep).
    connect(editor, &CEditHelper::finished, this, &CEditableListBox::endEdit);
    connect(editor, &CEditHelper::enterReleased, this, &CEditableListBox::enterPressed);
    editor->show();
    // The helper takes the focus, so a later focus loss ends the edit.
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

void CEditableListBox::setAcceptedText(std::function<bool(const QString&)> accepts, const QString& rule) {
    accepts_ = std::move(accepts);
    rule_ = rule;
}

void CEditableListBox::enterPressed() {
    if (editor_ == nullptr) return;
    // Without an accept function, any text passes.
    if (accepts_ && !accepts_(editor_->text())) {
        editor_->markRefused(rule_);
        return;
    }
    endEdit(true);
}

void CEditableListBox::endEdit(bool keep) {
    CEditHelper* editor = editor_;
    if (editor == nullptr) return;
    // Detached first: hiding the editor takes its focus away, which must not
    // end the edit a second time.
    editor_ = nullptr;
    disconnect(editor, nullptr, this, nullptr);
    const int line = editedItem_;
    editedItem_ = -1;
    const QString text = editor->text();
    // The focus returns to the list only when the helper held it, so a focus that moved elsewhere
    // stays there.
    const bool hadFocus = editor->hasFocus();
    editor->hide();
    editor->deleteLater();
    if (hadFocus) setFocus(Qt::OtherFocusReason);

    // A text that is unchanged, or a line no longer present, emits no lineTextChanged.
    // lineEditEnded still follows, even when keep is false.
    if (keep && line >= 0 && line < count() && item(line)->text() != text) {
        const QString previous = item(line)->text();
        item(line)->setText(text);
        setCurrentRow(line);
        emit lineTextChanged(line, previous);
    }
    emit lineEditEnded(line, keep, text);
}

void CEditableListBox::resizeEvent(QResizeEvent* event) {
    // A resize moves the lines under the helper, so the edit ends first with its text kept.
    endEdit(true);
    QListWidget::resizeEvent(event);
}

void CEditableListBox::scrollContentsBy(int dx, int dy) {
    // A scroll moves the edited line away from the helper, so the edit ends with its text kept.
    endEdit(true);
    QListWidget::scrollContentsBy(dx, dy);
}

} // namespace tq580::gui
