/*
 * Builds a fixed-size About dialog: a row with the window icon and the version line, an optional
 * line naming the thread priority, and an OK button that accepts the dialog.
 */
#include "gui/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tq580::gui {
namespace {

// The size is passed explicitly because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent, const std::string& threadPriority) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(FromUtf8(kAboutTitle));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // When the dialog has no icon of its own, windowIcon() falls back to the application's icon.
    icon->setPixmap(windowIcon().pixmap(32, 32));
    row->addWidget(icon);
    auto* line = new QLabel(FromUtf8(kAboutLine), this);
    line->setObjectName(QStringLiteral("aboutLine"));
    // Stretch factor 1 lets the text take the row's spare width.
    row->addWidget(line, 1);
    layout->addLayout(row);
    if (!threadPriority.empty()) {
        auto* priority =
            new QLabel(FromUtf8(kAboutPriorityLead) + QString::fromStdString(threadPriority), this);
        priority->setObjectName(QStringLiteral("aboutPriority"));
        layout->addWidget(priority);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Fixed to the size hint of the finished layout, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

} // namespace tq580::gui
