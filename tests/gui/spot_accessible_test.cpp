// The main window and its popups as assistive technologies read them, through
// Qt's accessibility interfaces, offscreen: the spots of the page shown with
// their names, roles, values and states, and their actions; the popup's rows
// as menu items that choose.
#include "gui/sub_menu_dlg.h"
#include "gui/warning_dlg.h"
#include "tests/common/main_window_fixture.h"

#include <QAccessible>

#include <gtest/gtest.h>

namespace tq580 {
namespace {

class SpotAccessibleTest : public MainWindowTest {
  protected:
    QAccessibleInterface* root() const { return QAccessible::queryAccessibleInterface(window.get()); }
    // The child named `name` of `parent`, or null.
    static QAccessibleInterface* named(QAccessibleInterface* parent, const QString& name) {
        for (int i = 0; parent != nullptr && i < parent->childCount(); ++i)
            if (QAccessibleInterface* child = parent->child(i);
                child != nullptr && child->text(QAccessible::Name) == name)
                return child;
        return nullptr;
    }
};

// Every button field is there by name with its function as value, as a
// button with a popup; profiles, tabs and DPI steps tell their state.
TEST_F(SpotAccessibleTest, TheSpotsOfThePageShownAreChildrenWithNameRoleValueAndState) {
    start();
    QAccessibleInterface* top = root();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->role(), QAccessible::Window);
    const char* functions[] = {"Left Click", "Right Click", "Middle Click", "DPI Up",
                               "DPI Down",   "Forward",     "Back",         "Fire Key"};
    for (int b = 0; b < 8; ++b) {
        QAccessibleInterface* field = named(top, QStringLiteral("Button %1").arg(b + 1));
        ASSERT_NE(field, nullptr) << b;
        EXPECT_EQ(field->role(), QAccessible::ButtonMenu);
        EXPECT_EQ(field->text(QAccessible::Value), QString::fromUtf8(functions[b]));
        EXPECT_TRUE(field->state().hasPopup);
        EXPECT_TRUE(field->state().focusable);
        EXPECT_EQ(field->parent(), top);
        EXPECT_EQ(top->indexOfChild(field), top->indexOfChild(named(top, field->text(QAccessible::Name))));
        const HotSpot& spot = main(main_spot::FirstButton + b);
        EXPECT_EQ(field->rect(),
                  QRect(this->window->mapToGlobal(QPoint(spot.x, spot.y)), QSize(spot.width, spot.height)));
        EXPECT_EQ(top->childAt(field->rect().center().x(), field->rect().center().y()), field);
    }
    const int current = controller->settings().currentProfile.load();
    for (int p = 1; p <= 5; ++p) {
        const std::string title = controller->profiles().profileTitle(p);
        QAccessibleInterface* profile = named(top, QString::fromStdString(title));
        ASSERT_NE(profile, nullptr) << title;
        EXPECT_EQ(profile->role(), QAccessible::RadioButton);
        EXPECT_EQ(profile->state().checked, p == current) << p;
    }
    QAccessibleInterface* mainTab = named(top, QStringLiteral("Main page"));
    ASSERT_NE(mainTab, nullptr);
    EXPECT_EQ(mainTab->role(), QAccessible::PageTab);
    EXPECT_TRUE(mainTab->state().checked);
    QAccessibleInterface* step1 = named(top, QStringLiteral("Active DPI step 1"));
    ASSERT_NE(step1, nullptr);
    EXPECT_EQ(step1->text(QAccessible::Value),
              QStringLiteral("%1 DPI").arg(dpiValueOf(dpiCodeOfIndex(controller->settings().dpiSet[0]))));

    // The keyboard's focus is the focused child while the top has focus.
    top->child(0)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(this->window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::Chinese}));
    EXPECT_TRUE(this->window->page().uiState().focusMarkShown);
}

// The field's show-menu action opens its popup, whose rows are menu items;
// pressing one assigns it, and the field's value follows. A heading's press
// opens its group, whose rows choose as well.
TEST_F(SpotAccessibleTest, AFieldsActionAndAMenuItemChangeItsFunction) {
    skinnedMenus = true;
    start();
    QAccessibleInterface* field = named(root(), QStringLiteral("Button 4"));
    ASSERT_NE(field, nullptr);
    QAccessibleActionInterface* actions = field->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    gui::CMenuDlg* menu = openMenu();
    ASSERT_NE(menu, nullptr);

    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->role(), QAccessible::PopupMenu);
    ASSERT_EQ(rows->childCount(), 10);
    QAccessibleInterface* mouseFunctions = named(rows, QStringLiteral("Mouse Functions"));
    ASSERT_NE(mouseFunctions, nullptr);
    EXPECT_EQ(mouseFunctions->role(), QAccessible::MenuItem);
    EXPECT_TRUE(mouseFunctions->state().hasPopup);
    QAccessibleInterface* back = named(rows, QStringLiteral("Back"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rect(), QRect(menu->mapToGlobal(menu->rowRect(4).topLeft()), menu->rowRect(4).size()));
    back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(controller->settings().buttonFunction[3].load(), 4);
    EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("Back"));

    // Through a group: the heading opens it, its row chooses.
    actions->doAction(QAccessibleActionInterface::pressAction());
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    named(QAccessible::queryAccessibleInterface(menu), QStringLiteral("Multimedia"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(menu->subMenu(), nullptr);
    QAccessibleInterface* media = QAccessible::queryAccessibleInterface(menu->subMenu());
    ASSERT_NE(media, nullptr);
    QAccessibleInterface* volumeUp = named(media, QStringLiteral("Volume Up"));
    ASSERT_NE(volumeUp, nullptr);
    volumeUp->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(controller->settings().buttonFunction[3].load(), 24);
}

// Button 1 keeps the only left click: its action asks the warning first,
// whose choices are buttons named as drawn and whose message is its name;
// pressing Continue lets the popup open.
TEST_F(SpotAccessibleTest, TheWarningsChoicesAreButtons) {
    gui::QtPrompts qtPrompts;
    startWithTheWarning(qtPrompts);
    QStringList names;
    QString title;
    QAccessible::Role role = QAccessible::NoRole;
    ModalAnswer answer([&](QWidget& dialog) {
        QAccessibleInterface* warning = QAccessible::queryAccessibleInterface(&dialog);
        role = warning->role();
        title = warning->text(QAccessible::Name);
        for (int i = 0; i < warning->childCount(); ++i)
            names << warning->child(i)->text(QAccessible::Name);
        named(warning, QStringLiteral("Continue"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
    });
    named(root(), QStringLiteral("Button 1"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return answer.shown && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(role, QAccessible::Dialog);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel"), title}));
    EXPECT_EQ(title, QStringLiteral("No other button keeps the left click. Continue?"));
    EXPECT_NE(openMenu(), nullptr);
    window.reset(); // before the prompts it asks through
    controller.reset();
}

// A spot of another page is not offered; the fire-time slider tells and
// takes its value.
TEST_F(SpotAccessibleTest, TheAdvancedPagesSliderHasItsValue) {
    start();
    EXPECT_EQ(named(root(), QStringLiteral("Fire interval")), nullptr);
    click(main(main_spot::AdvancedTab));
    EXPECT_EQ(named(root(), QStringLiteral("Button 1")), nullptr);
    QAccessibleInterface* slider = named(root(), QStringLiteral("Fire interval"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), controller->settings().fireTime);
    EXPECT_EQ(value->maximumValue().toInt(), kMaxFireTimeMs);
    value->setCurrentValue(120);
    EXPECT_EQ(controller->settings().fireTime, 120);
    value->setCurrentValue(1000); // kept to the range
    EXPECT_EQ(controller->settings().fireTime, kMaxFireTimeMs);
    slider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(controller->settings().fireTime, kMaxFireTimeMs - 1);
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("299 ms"));
    // The advanced page's controls follow the spots.
    EXPECT_GT(root()->childCount(), static_cast<int>(FocusChain(SkinPage::Advanced).size()));
}

} // namespace
} // namespace tq580
