#pragma once
// The About box: its title, one line and an OK button; nothing else.
#include <QDialog>

#include <string_view>

namespace tq580::gui {

inline constexpr std::string_view kAboutMenuText = "&About ZEP_VIdeda...";
inline constexpr std::string_view kAboutTitle = "About ZEP_VIdeda";
inline constexpr std::string_view kAboutLine = "ZEP_VIdeda Version 1.0";

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace tq580::gui
