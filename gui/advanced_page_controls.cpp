#include "gui/advanced_page_controls.h"

#include "skin/page_paint.h"

#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>

namespace tq580::gui {
namespace {

QRect ToQRect(const ControlRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// White on black in the language's font, without a frame of the desktop's style.
void Dress(QWidget& control, const QFont& font) {
    QPalette palette = control.palette();
    const QColor text = QColor::fromRgb(static_cast<QRgb>(0xFF000000u | kControlTextColour));
    const QColor background = QColor::fromRgb(static_cast<QRgb>(0xFF000000u | kControlBackgroundColour));
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, background);
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, text);
    control.setPalette(palette);
    control.setAutoFillBackground(true);
    control.setFont(font);
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const ControlRect& rect, const QFont& font) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignCenter);
    edit->setFrame(false);
    edit->setGeometry(ToQRect(rect));
    Dress(*edit, font);
    edit->show();
    return edit;
}

QListWidget* MakeList(QWidget* parent, const char* name, const ControlRect& rect, const QFont& font) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setGeometry(ToQRect(rect));
    Dress(*list, font);
    list->show();
    return list;
}

void SetLines(QListWidget& list, const std::vector<std::string>& lines, int selection) {
    list.clear();
    for (const auto& line : lines)
        list.addItem(QString::fromStdString(line));
    if (selection >= 0 && selection < list.count()) list.setCurrentRow(selection);
}

} // namespace

AdvancedPageControls::AdvancedPageControls(QWidget* parent, const SkinLayout& layout, const QFont& font)
    : QObject(parent) {
    loopCount_ = MakeEdit(parent, "LoopCountEdit", layout.controlRects[kLoopCountEditRect], font);
    macroName_ = MakeEdit(parent, "MacroNameEdit", layout.controlRects[kMacroNameEditRect], font);
    macroList_ = MakeList(parent, "MacroList", layout.controlRects[kMacroListRect], font);
    eventList_ = MakeList(parent, "EventList", layout.controlRects[kEventListRect], font);
    connect(macroList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!mirroring_) emit macroSelected(row);
    });
}

AdvancedPageControls::~AdvancedPageControls() {
    delete loopCount_;
    delete macroName_;
    delete macroList_;
    delete eventList_;
}

void AdvancedPageControls::show(const MacroEditor& editor) {
    mirroring_ = true;
    loopCount_->setText(QString::fromStdString(editor.loopCountText));
    loopCount_->setEnabled(editor.loopCountEnabled);
    macroName_->setText(QString::fromStdString(editor.macroNameText));
    SetLines(*macroList_, editor.macroList, editor.macroListSelection);
    SetLines(*eventList_, editor.eventLines, editor.eventListSelection);
    mirroring_ = false;
}

std::string AdvancedPageControls::macroNameText() const {
    return macroName_->text().toStdString();
}

std::string AdvancedPageControls::loopCountText() const {
    return loopCount_->text().toStdString();
}

} // namespace tq580::gui
