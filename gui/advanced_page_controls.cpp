/*
 * Builds the advanced page's four child widgets on the parent window, dresses them alike and
 * mirrors a MacroEditor into them through show(). While show() runs, mirroring_ is raised, so the
 * row changes and edit ends that this mirror itself causes are not passed on as macroSelected or
 * delayEditEnded. The widgets are held as QPointer, so one already destroyed reads as null.
 * Right-button releases on the event list's viewport are caught by an event filter and sent on as
 * eventListRightReleased with their global position.
 */
#include "gui/advanced_page_controls.h"

#include "skin/qt/colour.h"
#include "skin/qt/scaled_window.h"

#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>

namespace tq580::gui {
namespace {

// Layout rectangles are kept as edges. Width and height are right minus left and bottom minus top
// before scaling: left 10 and right 60 give a width of 50.
QRect ToQRect(const ControlRect& r, WindowScale scale) {
    return ScaleQRect(scale, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

// White on black in the language's font, without a frame of the desktop's style.
void Dress(QWidget& control, const QFont& font) {
    // Base colours the edit and list backgrounds, Window the widget's own fill (painted because of
    // setAutoFillBackground), and Button any buttons inside, such as the scroll bar's.
    QPalette palette = control.palette();
    const QColor text = ToQColor(kControlTextColour);
    const QColor background = ToQColor(kControlBackgroundColour);
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, background);
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, text);
    control.setPalette(palette);
    control.setAutoFillBackground(true);
    control.setFont(font);
}

// Widgets made after their parent is already visible stay hidden until shown, hence the show() at
// the end.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& rect, const QFont& font) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignCenter);
    edit->setFrame(false);
    edit->setGeometry(rect);
    Dress(*edit, font);
    edit->show();
    return edit;
}

// The scroll bar is always on, so the viewport's width does not change with the number of lines.
// NoEditTriggers keeps Qt's own item editor from opening on a double-click.
void DressList(QListWidget* list, const char* name, const QRect& rect, const QFont& font) {
    list->setObjectName(QString::fromLatin1(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setGeometry(rect);
    // Whole lines: the scroll position is the top visible line.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    Dress(*list, font);
    list->show();
}

// Compares the count first, then each text in order; two empty lists count as the same.
bool SameLines(const QListWidget& list, const std::vector<std::string>& lines) {
    if (list.count() != static_cast<int>(lines.size())) return false;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->text() != QString::fromStdString(lines[static_cast<std::size_t>(i)])) return false;
    return true;
}

// The same names are left in place (a mirror from the list's own selection
// change never clears it under its feet); only the selection follows.
void SetLines(QListWidget& list, const std::vector<std::string>& lines, int selection) {
    if (!SameLines(list, lines)) {
        list.clear();
        for (const auto& line : lines)
            list.addItem(QString::fromStdString(line));
    }
    // Any selection outside the lines, including -1, clears the current row: selection 5 on three
    // lines gives -1.
    list.setCurrentRow(selection >= 0 && selection < list.count() ? selection : -1);
}

} // namespace

AdvancedPageControls::AdvancedPageControls(QWidget* parent, const SkinLayout& layout, const QFont& font,
                                           WindowScale scale)
    : QObject(parent) {
    const auto& rects = layout.controlRects;
    // The controls share the window as their parent with this object, so they are not this
    // object's children.
    loopCount_ = MakeEdit(parent, "LoopCountEdit", ToQRect(rects[kLoopCountEditRect], scale), font);
    macroName_ = MakeEdit(parent, "MacroNameEdit", ToQRect(rects[kMacroNameEditRect], scale), font);
    macroList_ = new QListWidget(parent);
    DressList(macroList_, "MacroList", ToQRect(rects[kMacroListRect], scale), font);
    eventList_ = new CEditableListBox(parent);
    DressList(eventList_, "EventList", ToQRect(rects[kEventListRect], scale), font);
    // SetLines in show() changes the current row while mirroring_ is set, and such a change is not
    // reported as the user's.
    connect(macroList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!mirroring_) emit macroSelected(row);
    });
    connect(eventList_, &CEditableListBox::lineEditEnded, this,
            [this](int line, bool keep, const QString& text) {
                if (!mirroring_) emit delayEditEnded(line, keep, text);
            });
    // A right-click on the list opens the editor's menu on its release (the
    // viewport gets the list's mouse events), never the window's own menu.
    eventList_->setContextMenuPolicy(Qt::PreventContextMenu);
    // The filter sits on the viewport because the list's mouse events arrive there, not at the
    // list itself.
    eventList_->viewport()->installEventFilter(this);
}

AdvancedPageControls::~AdvancedPageControls() {
    // The list's children are destroyed inside its own destructor, where it is
    // no longer a CEditableListBox: the filter must not see their events.
    if (eventList_ != nullptr) eventList_->viewport()->removeEventFilter(this);
    // The window would otherwise keep these alive after this object goes. A QPointer whose widget
    // is already gone is null, and deleting null does nothing.
    delete loopCount_;
    delete macroName_;
    delete macroList_;
    delete eventList_;
}

void AdvancedPageControls::show(const MacroEditor& editor) {
    // Raised before any setter runs, so every signal the mirror fires below is swallowed by the
    // connections made in the constructor.
    mirroring_ = true;
    loopCount_->setText(QString::fromStdString(editor.loopCountText));
    loopCount_->setEnabled(editor.loopCountEnabled);
    // The typed name is kept only while the editor's name is unchanged since the last mirror. The
    // user types "Fast" over "Macro 1": the editor still says "Macro 1", so it is kept. Once the
    // editor says "Macro 2", it is replaced. setText also clears isModified.
    if (!macroName_->isModified() || editor.macroNameText != shownName_)
        macroName_->setText(QString::fromStdString(editor.macroNameText));
    shownName_ = editor.macroNameText;
    SetLines(*macroList_, editor.macroList, editor.macroListSelection);
    macroList_->setEnabled(!editor.recorder.isRecording);
    // Drops an open delay edit unkept, so setLines, which would end it keeping the text, finds
    // none open.
    eventList_->endEdit(false);
    eventList_->setLines(editor.eventLines, editor.eventListSelection);
    mirroring_ = false;
}

void AdvancedPageControls::place(const SkinLayout& layout, WindowScale scale) {
    const auto& rects = layout.controlRects;
    loopCount_->setGeometry(ToQRect(rects[kLoopCountEditRect], scale));
    macroName_->setGeometry(ToQRect(rects[kMacroNameEditRect], scale));
    macroList_->setGeometry(ToQRect(rects[kMacroListRect], scale));
    eventList_->setGeometry(ToQRect(rects[kEventListRect], scale));
}

void AdvancedPageControls::setFont(const QFont& font) {
    for (QWidget* control : {static_cast<QWidget*>(loopCount_), static_cast<QWidget*>(macroName_),
                             static_cast<QWidget*>(macroList_), static_cast<QWidget*>(eventList_)})
        if (control != nullptr) control->setFont(font);
}

void AdvancedPageControls::setDelayRule(const QString& rule) {
    // A delay is accepted when ParseDelayText returns a value; the list checks this only when
    // Enter is released in its editor.
    eventList_->setAcceptedText(
        [](const QString& text) { return ParseDelayText(text.toStdString()).has_value(); }, rule);
}

void AdvancedPageControls::endDelayEdit() {
    // Keeps the typed text; the resulting lineEditEnded reaches delayEditEnded unless a mirror is
    // running.
    eventList_->endEdit(true);
}

AdvancedPageControls::EventListGeometry AdvancedPageControls::eventListGeometry() const {
    EventListGeometry g;
    const QWidget* client = eventList_->viewport();
    g.clientArea = QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
    // The scroll bar's value is the top visible line because the list scrolls per item.
    g.topLine = eventList_->verticalScrollBar()->value();
    // On an empty list there is no item to measure, so the font's line height stands in.
    g.lineHeight = eventList_->count() > 0 ? eventList_->visualItemRect(eventList_->item(0)).height()
                                           : eventList_->fontMetrics().height();
    return g;
}

bool AdvancedPageControls::eventFilter(QObject* watched, QEvent* event) {
    if (eventList_ != nullptr && watched == eventList_->viewport() &&
        event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            emit eventListRightReleased(mouse->globalPosition().toPoint());
    }
    // Never consumes the event, so the viewport still handles the release itself.
    return false;
}

std::string AdvancedPageControls::macroNameText() const {
    return macroName_->text().toStdString();
}

std::string AdvancedPageControls::loopCountText() const {
    return loopCount_->text().toStdString();
}

} // namespace tq580::gui
