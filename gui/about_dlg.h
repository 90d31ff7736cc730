#pragma once
// The About box: its title, one line, the scheduling priority the macro
// player obtained (while the program runs) and an OK button.
#include <QDialog>

#include <string>
#include <string_view>

namespace tq580::gui {

inline constexpr std::string_view kAboutMenuText = "&About ZEP_VIdeda...";
inline constexpr std::string_view kAboutTitle = "About ZEP_VIdeda";
inline constexpr std::string_view kAboutLine = "ZEP_VIdeda Version 1.0";
inline constexpr std::string_view kAboutPriorityLead = "Macro timing: ";

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    // `threadPriority`: what the worker threads obtained ("real-time
    // (SCHED_FIFO 10) for the input reader and the player"); empty: no line.
    explicit CAboutDlg(QWidget* parent = nullptr, const std::string& threadPriority = {});
};

} // namespace tq580::gui
