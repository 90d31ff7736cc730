#include "gui/qt_prompts.h"

#include "common/identity.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>

namespace tq580::gui {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Caption() {
    return FromUtf8(kApplicationName);
}

} // namespace

int MessageBoxTitleWidth(const QString& title) {
    // Window managers draw titles larger and bold, beside their own buttons;
    // Qt's own allowance (the title in the application font plus 50 pixels)
    // cuts the caption of a box with a short text.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    constexpr int kTitleBarButtons = 3 * 32;
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtons;
}

void QtPrompts::showMessage(std::string_view text) {
    QMessageBox box(QMessageBox::NoIcon, Caption(), FromUtf8(text), QMessageBox::Ok, parent_);
    // QMessageBox sizes itself on show; a spacer across its grid holds the width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(MessageBoxTitleWidth(Caption()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

bool QtPrompts::askYesNo(const Question& question) {
    return questionDialog_ ? questionDialog_(question) : false;
}

std::optional<std::filesystem::path> QtPrompts::chooseFile(const FileChoice& choice) {
    QFileDialog dialog(parent_, Caption(), QString::fromStdString(choice.startFolder.string()));
    // One filter, shown as its text: "All Files(*.ini)".
    dialog.setNameFilter(QString::fromStdString(choice.filterText));
    if (choice.kind == FileChoice::Kind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QString::fromStdString(choice.defaultExtension));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !choice.confirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace tq580::gui
