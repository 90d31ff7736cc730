/*
 * Builds the profiles-by-application dialog and sends each user change through the controller's
 * app-rules calls, then rebuilds its contents from the follower's reloaded rules in reload().
 * reload() raises loading_ while it sets the default combo and the notifications box, so the
 * signals those setters fire write nothing back. After a change, a failed write or a refused
 * outcome replaces the problems that reload put in the message label. The in-front button gives
 * the follower a callback that fills the application field with the next focused application, and
 * the destructor clears that callback.
 */
#include "gui/app_rules_dlg.h"

#include "common/texts.h"
#include "settings/app_rules.h"
#include "settings/profile_names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tq580::gui {
namespace {

QString Tr(LanguageFlag language, const Bilingual& text) {
    const std::string_view t = text.in(language);
    // The length is passed explicitly, so the view need not end in a terminator.
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString AppRulesMenuText(LanguageFlag language) {
    return Tr(language, text::AppRulesMenu);
}

AppRulesDlg::AppRulesDlg(Controller& controller, ProfileFollower& follower, FeedbackNotices& notices,
                         const std::string& notice, QWidget* parent)
    : QDialog(parent), controller_(controller), follower_(follower), notices_(notices),
      language_(controller.language()) {
    setObjectName(QStringLiteral("appRulesDlg"));
    setWindowTitle(Tr(language_, text::AppRulesTitle));
    auto* layout = new QVBoxLayout(this);

    rules_ = new QListWidget(this);
    rules_->setObjectName(QStringLiteral("rules"));
    layout->addWidget(rules_);

    auto* edit = new QHBoxLayout;
    edit->addWidget(new QLabel(Tr(language_, text::AppRulesApplication), this));
    app_ = new QLineEdit(this);
    app_->setObjectName(QStringLiteral("application"));
    edit->addWidget(app_, 1);
    edit->addWidget(new QLabel(Tr(language_, text::AppRulesProfile), this));
    profile_ = new QSpinBox(this);
    profile_->setObjectName(QStringLiteral("profile"));
    profile_->setRange(FirstProfile, LastProfile);
    // A current profile outside the range falls back to FirstProfile.
    profile_->setValue(controller.currentProfile() >= FirstProfile &&
                               controller.currentProfile() <= LastProfile
                           ? controller.currentProfile()
                           : FirstProfile);
    edit->addWidget(profile_);
    // The chosen profile's name beside its number.
    profileName_ = new QLabel(this);
    profileName_->setObjectName(QStringLiteral("profileName"));
    profileName_->setTextFormat(Qt::PlainText);
    edit->addWidget(profileName_);
    layout->addLayout(edit);

    auto* buttons = new QHBoxLayout;
    inFront_ = new QPushButton(Tr(language_, text::AppRulesInFront), this);
    inFront_->setObjectName(QStringLiteral("inFront"));
    set_ = new QPushButton(Tr(language_, text::AppRulesSet), this);
    set_->setObjectName(QStringLiteral("set"));
    remove_ = new QPushButton(Tr(language_, text::AppRulesRemove), this);
    remove_->setObjectName(QStringLiteral("remove"));
    buttons->addWidget(inFront_);
    buttons->addStretch();
    buttons->addWidget(set_);
    buttons->addWidget(remove_);
    layout->addLayout(buttons);

    auto* other = new QHBoxLayout;
    other->addWidget(new QLabel(Tr(language_, text::AppRulesDefault), this));
    default_ = new QComboBox(this);
    default_->setObjectName(QStringLiteral("default"));
    // Index 0 is the no-default entry, followed by one entry per profile. setDefault and reload
    // both use the index itself as the profile number.
    default_->addItem(Tr(language_, text::AppRulesNoDefault));
    for (int p = FirstProfile; p <= LastProfile; ++p)
        default_->addItem(FromUtf8(NumberedProfileName(p, controller_.profiles().profileName(p))));
    other->addWidget(default_, 1);
    layout->addLayout(other);

    notifications_ = new QCheckBox(Tr(language_, text::AppRulesNotifications), this);
    notifications_->setObjectName(QStringLiteral("notifications"));
    layout->addWidget(notifications_);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    layout->addWidget(message_);
    // Where the session gives no way to follow the focus, the dialog says so first.
    if (!notice.empty()) {
        auto* why = new QLabel(FromUtf8(notice), this);
        why->setObjectName(QStringLiteral("notice"));
        why->setWordWrap(true);
        // The notice goes above the rules list. Taking the application in front is disabled, since
        // the focus cannot be followed.
        layout->insertWidget(0, why);
        inFront_->setEnabled(false);
    }

    const auto showName = [this](int p) {
        const std::string name = controller_.profiles().profileName(p);
        profileName_->setText(FromUtf8(name));
    };
    showName(profile_->value());
    // Keeps the name label in step with the spin box, including when a selected rule sets its
    // value.
    connect(profile_, &QSpinBox::valueChanged, this, showName);
    connect(set_, &QPushButton::clicked, this, [this] { setRule(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeRule(); });
    connect(inFront_, &QPushButton::clicked, this, [this] { takeNextApplication(); });
    connect(default_, &QComboBox::currentIndexChanged, this, [this](int index) { setDefault(index); });
    connect(notifications_, &QCheckBox::toggled, this, [this](bool on) { setNotifications(on); });
    connect(rules_, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto& rules = follower_.rules().rules;
        // A row outside the rules is ignored, such as -1 while reload clears the list.
        if (row < 0 || static_cast<std::size_t>(row) >= rules.size()) return;
        app_->setText(FromUtf8(rules[static_cast<std::size_t>(row)].app));
        profile_->setValue(rules[static_cast<std::size_t>(row)].profile);
    });
    reload();
}

// A capture still waiting must not call into a closed dialog.
AppRulesDlg::~AppRulesDlg() {
    follower_.captureNext({});
}

void AppRulesDlg::reload() {
    // Raised over the whole rebuild, so the combo and check box setters below do not call
    // setDefault or setNotifications.
    loading_ = true;
    const auto& load = follower_.reloadRules();
    rules_->clear();
    for (const auto& rule : load.rules.rules)
        rules_->addItem(FromUtf8(
            Fill(text::AppRulesRule.in(language_),
                 {rule.app,
                  NumberedProfileName(rule.profile, controller_.profiles().profileName(rule.profile))})));
    // No default profile selects index 0, the no-default entry.
    default_->setCurrentIndex(load.rules.defaultProfile ? *load.rules.defaultProfile : 0);
    notifications_->setChecked(ReadNotificationsOn(controller_.files().settingsFile()));
    QStringList problems;
    for (const auto& problem : load.problems)
        problems << FromUtf8(problem);
    // The load's problems come first and then a failing status, one per line. No problems empties
    // the label.
    if (!load.status) problems << FromUtf8(load.status.message);
    message_->setText(problems.join(QLatin1Char('\n')));
    loading_ = false;
}

void AppRulesDlg::written(const FileStatus& status) {
    // Reload runs first because it rewrites the message label; the write's error then takes its
    // place.
    reload();
    if (!status) message_->setText(FromUtf8(status.message));
}

void AppRulesDlg::changed(const Outcome& result) {
    reload();
    if (!result.done()) message_->setText(FromUtf8(result.message));
}

void AppRulesDlg::setRule() {
    // The application text is trimmed first: "  app.exe " is set as "app.exe".
    changed(controller_.appRules().set(app_->text().trimmed().toStdString(), profile_->value()));
}

void AppRulesDlg::removeRule() {
    changed(controller_.appRules().remove(app_->text().trimmed().toStdString()));
}

void AppRulesDlg::setDefault(int index) {
    if (loading_) return;
    changed(
        controller_.appRules().setDefault(index <= 0 ? std::nullopt : std::optional<std::int32_t>(index)));
}

void AppRulesDlg::setNotifications(bool on) {
    if (loading_) return;
    written(SaveNotificationsOn(controller_.files().settingsFile(), on));
    // The notices are reloaded after the write, so they read the new switch.
    notices_.reload();
}

void AppRulesDlg::takeNextApplication() {
    message_->setText(Tr(language_, text::AppRulesWaiting));
    follower_.captureNext([this](const FocusedApp& app) {
        app_->setText(FromUtf8(app.shownName()));
        message_->clear();
        // The focus went to another application, so the dialog brings itself back to the front
        // once the name is filled in.
        raise();
        activateWindow();
    });
}

} // namespace tq580::gui
