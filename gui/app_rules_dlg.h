#pragma once
// The small dialog of the profiles by application: the rules of config.ini
// with their profiles, the default profile, the notifications switch, and
// "add the application in front", which takes the next application that
// gets the focus. Every change is written to the file at once.
#include "app/feedback_notices.h"
#include "app/profile_follower.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tq580::gui {

class AppRulesDlg final : public QDialog {
  public:
    // `notice`: why profiles do not follow applications here ("" when they do).
    AppRulesDlg(Controller& controller, ProfileFollower& follower, FeedbackNotices& notices,
                const std::string& notice, QWidget* parent = nullptr);
    ~AppRulesDlg() override;

  private:
    void reload();
    void setRule();
    void removeRule();
    void setDefault(int index);
    void setNotifications(bool on);
    void takeNextApplication();
    void written(const FileStatus& status);
    void changed(const Outcome& result);

    Controller& controller_;
    ProfileFollower& follower_;
    FeedbackNotices& notices_;
    LanguageFlag language_;
    QListWidget* rules_;
    QLineEdit* app_;
    QSpinBox* profile_;
    QPushButton* set_;
    QPushButton* remove_;
    QPushButton* inFront_;
    QComboBox* default_;
    QCheckBox* notifications_;
    QLabel* message_;
    QLabel* profileName_;
    bool loading_ = false;
};

// "Profiles by application..." in the window's menu.
QString AppRulesMenuText(LanguageFlag language);

} // namespace tq580::gui
