// The rules dialog, offscreen: each control writes config.ini at once and
// the list shows what the file holds; "add the application in front" takes
// the next application the follower sees.
#include "gui/app_rules_dlg.h"
#include "ini/profile_strings.h"
#include "tests/apply/fakes.h"
#include "tests/common/scripted_focus_watcher.h"
#include "tests/common/scripted_prompts.h"
#include "tests/common/temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace tq580::test {
namespace {

// Drops every notice, so FeedbackNotices can be built and toggled in these tests without showing
// anything.
class NoNotifier final : public Notifier {
  public:
    void show(const std::string&, const std::string&) override {}
};

// Each test gets its own temporary folder with a fresh config.ini, a controller loaded from it,
// and a follower fed from the focus_ queue.
class AppRulesDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Current profile 2, one rule XClock=2 and an entry bad=7; the first test expects the
        // dialog's message to name bad=7 while the list shows only XClock.
        file_ = dir_.write("config.ini", "[Init]\nCurConfig=2\nVER_SEL=1\n[AppProfiles]\nXClock=2\nbad=7\n");
        ControllerParts parts;
        parts.clock = std::make_unique<SteadyClock>();
        parts.desktop = std::make_unique<RecordingDesktop>(std::make_shared<CallLog>(), 4, 1);
        controller_ =
            std::make_unique<Controller>(ProgramFiles::Portable(dir_.path()), std::move(parts), prompts_);
        // Settings must be read from the file before the follower and the dialogs built in each
        // test query the controller.
        ASSERT_TRUE(controller_->profiles().loadSettings().done());
        // The name list passed here is what the in-front test relies on: a focused application
        // called tq580 is passed over.
        follower_ =
            std::make_unique<ProfileFollower>(*controller_, std::make_unique<ScriptedFocusWatcher>(focus_),
                                              ProfileFollower::Switched{}, std::vector<std::string>{"tq580"});
        notices_ = std::make_unique<FeedbackNotices>(*controller_, notifier_);
    }

    // Looks a widget up by its object name; a missing one records a failure naming it and yields
    // null.
    template <typename W> W* find(QDialog& d, const char* name) {
        auto* w = d.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Row texts in display order, so a whole list can be compared in one expectation.
    static QStringList Items(QListWidget* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    // Reads the key back from disk through the INI layer, so each check sees what was written, not
    // what the dialog holds.
    std::string Ini(const char* section, const char* key) {
        return ini::GetProfileString(file_, section, key, 32);
    }

    // Declared first so it is destroyed last, after the controller and follower that use the file
    // inside it.
    TempFolder dir_;
    std::filesystem::path file_;
    ScriptedPrompts prompts_;
    NoNotifier notifier_;
    // The scripted watcher takes its focus changes from this queue; a test pushes entries and then
    // calls readable() on the follower.
    std::deque<FocusedApp> focus_;
    std::unique_ptr<Controller> controller_;
    std::unique_ptr<ProfileFollower> follower_;
    std::unique_ptr<FeedbackNotices> notices_;
};

TEST_F(AppRulesDlgTest, EachControlWritesTheFileAndTheListFollows) {
    gui::AppRulesDlg dialog(*controller_, *follower_, *notices_, "");
    auto* list = find<QListWidget>(dialog, "rules");
    EXPECT_EQ(Items(list), QStringList{QStringLiteral("XClock → profile 2")});
    EXPECT_TRUE(find<QLabel>(dialog, "message")->text().contains(QStringLiteral("bad=7")));
    EXPECT_EQ(find<QSpinBox>(dialog, "profile")->value(), 2); // the current profile

    find<QLineEdit>(dialog, "application")->setText(QStringLiteral("firefox"));
    find<QSpinBox>(dialog, "profile")->setValue(4);
    QTest::mouseClick(find<QPushButton>(dialog, "set"), Qt::LeftButton);
    EXPECT_EQ(Ini("AppProfiles", "firefox"), "4");
    EXPECT_EQ(Items(list),
              (QStringList{QStringLiteral("XClock → profile 2"), QStringLiteral("firefox → profile 4")}));

    // Selecting row 0 makes XClock the rule the remove button acts on.
    list->setCurrentRow(0); // fills the fields from the rule
    EXPECT_EQ(find<QLineEdit>(dialog, "application")->text(), QStringLiteral("XClock"));
    QTest::mouseClick(find<QPushButton>(dialog, "remove"), Qt::LeftButton);
    EXPECT_EQ(Ini("AppProfiles", "XClock"), "");
    EXPECT_EQ(Items(list), QStringList{QStringLiteral("firefox → profile 4")});

    // Index 3 stores 3 under the key *; index 0 deletes the key, so the read gives back an empty
    // string.
    find<QComboBox>(dialog, "default")->setCurrentIndex(3);
    EXPECT_EQ(Ini("AppProfiles", "*"), "3");
    find<QComboBox>(dialog, "default")->setCurrentIndex(0);
    EXPECT_EQ(Ini("AppProfiles", "*"), "");

    // The checkbox writes Show=0 and switches the live notices off at the same time.
    find<QCheckBox>(dialog, "notifications")->setChecked(false);
    EXPECT_EQ(Ini("Notifications", "Show"), "0");
    EXPECT_FALSE(notices_->on());

    // A refused name leaves the file and says why.
    find<QLineEdit>(dialog, "application")->setText(QStringLiteral("a=b"));
    QTest::mouseClick(find<QPushButton>(dialog, "set"), Qt::LeftButton);
    EXPECT_TRUE(find<QLabel>(dialog, "message")->text().contains(QStringLiteral("cannot hold =")));
}

// The rules, the default's choices and the chosen profile carry the names.
TEST_F(AppRulesDlgTest, ProfilesAreShownWithTheirNames) {
    // The names are stored before the dialog is built, so it reads them when it fills its widgets.
    ASSERT_TRUE(controller_->profiles().setProfileName(2, "Office").done());
    ASSERT_TRUE(controller_->profiles().setProfileName(4, "<i>Games</i>").done());
    gui::AppRulesDlg dialog(*controller_, *follower_, *notices_, "");
    EXPECT_EQ(Items(find<QListWidget>(dialog, "rules")),
              QStringList{QString::fromUtf8("XClock → profile 2 · Office")});
    auto* choices = find<QComboBox>(dialog, "default");
    EXPECT_EQ(choices->itemText(2), QString::fromUtf8("2 · Office"));
    // Profile 3 has no name, so its choice shows the bare number.
    EXPECT_EQ(choices->itemText(3), QStringLiteral("3"));
    auto* name = find<QLabel>(dialog, "profileName");
    EXPECT_EQ(name->text(), QStringLiteral("Office"));
    find<QSpinBox>(dialog, "profile")->setValue(4);
    EXPECT_EQ(name->text(), QStringLiteral("<i>Games</i>"));
    EXPECT_EQ(name->textFormat(), Qt::PlainText); // shown as written, not as markup
    // Profile 5 has no name either, so the label is cleared.
    find<QSpinBox>(dialog, "profile")->setValue(5);
    EXPECT_EQ(name->text(), QString());
}

TEST_F(AppRulesDlgTest, AddTheApplicationInFrontTakesTheNextOneThatIsNotThisProgram) {
    gui::AppRulesDlg dialog(*controller_, *follower_, *notices_, "");
    // The request comes first; the focus changes queued after it are the ones it waits for.
    QTest::mouseClick(find<QPushButton>(dialog, "inFront"), Qt::LeftButton);
    focus_.push_back(FocusedApp{{"tq580"}});
    focus_.push_back(FocusedApp{{"XEyes", "xeyes"}});
    // The follower reads both queued entries: tq580 is skipped and XEyes, the first of its two
    // names, fills the field.
    follower_->readable();
    EXPECT_EQ(find<QLineEdit>(dialog, "application")->text(), QStringLiteral("XEyes"));
    EXPECT_EQ(controller_->currentProfile(), 2); // taken, not switched for
}

TEST_F(AppRulesDlgTest, WithoutAWayToFollowTheFocusItSaysWhy) {
    // A non-empty reason is shown in the notice label and turns the in-front button off.
    gui::AppRulesDlg dialog(*controller_, *follower_, *notices_, "GNOME on Wayland offers no public way");
    EXPECT_EQ(find<QLabel>(dialog, "notice")->text(),
              QStringLiteral("GNOME on Wayland offers no public way"));
    EXPECT_FALSE(find<QPushButton>(dialog, "inFront")->isEnabled());
}

} // namespace
} // namespace tq580::test
