#pragma once
// The advanced (macro) page of the real window, offscreen, against
// tq580-emu and a copy of the program folder: the fixture of its tests.
#include "gui/advanced_page_controls.h"
#include "gui/menu_dlg.h"
#include "gui/sub_menu_dlg.h"
#include "gui/zep_menu.h"
#include "macros/key_table.h"
#include "macros/macro_editor.h"
#include "macros/macro_files.h"
#include "platform/input/x11_key_capture.h"
#include "skin/main_spots.h"
#include "tests/common/fake_key_capture.h"
#include "tests/common/other_x_client.h"
#include "tests/common/window_rig.h"
#include "tests/common/xvfb_server.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include <functional>
#include <initializer_list>
#include <thread>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::FakeKeyCapture;

constexpr std::uint8_t kVkA = 65;
constexpr std::uint8_t kVkB = 66;
constexpr std::uint8_t kVkEsc = 27;
constexpr std::uint8_t kUsageA = 4;
constexpr std::uint8_t kUsageB = 5;
constexpr std::uint8_t kUsageEsc = 41;

// The lines a macro shows, from its record.
std::vector<std::string> LinesOf(const MacroRecord& record) {
    std::vector<std::string> lines;
    for (int k = 0; k < record.eventCount; ++k) {
        if (k > 0) lines.push_back(DelayLineText(record.events[static_cast<std::size_t>(k - 1)].delayMs));
        lines.push_back(EventLineText(record.events[static_cast<std::size_t>(k)]));
    }
    return lines;
}

std::vector<MacroEvent> EventsOf(const MacroRecord& record) {
    return {record.events.begin(), record.events.begin() + record.eventCount};
}

// Waits (bounded) until `done` holds, processing the window's events.
template <typename Done> bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(5);
    return done();
}

class MacroPageTest : public test::WindowRig {
  protected:
    // Starts with `capture` as the system-wide capture and opens the advanced page.
    void startOnAdvancedPage(const gui::FunctionMenuFactory& menus = {}) {
        auto fake = std::make_unique<FakeKeyCapture>();
        capture = fake.get();
        std::vector<std::unique_ptr<KeyCapture>> captures;
        captures.push_back(std::move(fake));
        start(menus, std::move(captures));
        click(main(main_spot::AdvancedTab));
        ASSERT_NE(controls(), nullptr);
    }

    gui::AdvancedPageControls* controls() const { return window->advanced().controls(); }
    gui::CEditableListBox& eventList() const { return *controls()->eventList(); }
    std::vector<std::string> shownLines() const { return eventList().lines(); }
    const MacroRecord& macro(int m) const {
        return controller->macros().store().userMacros[static_cast<std::size_t>(m)];
    }

    void selectMacro(int row) {
        QListWidget* list = controls()->macroList();
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(list->currentRow(), row);
    }

    // A right-click on `line` of the event list (a line past the end: below the last).
    void rightClickLine(int line) {
        QListWidget& list = eventList();
        const int h = list.visualItemRect(list.item(0)).height();
        const QPoint at(10, line * h + h / 2);
        QTest::mouseClick(list.viewport(), Qt::RightButton, {}, at);
    }

    // Chooses the item at `path` of the open context menu; false when the menu
    // is not open or has no such item.
    bool choose(std::initializer_list<const char*> path) {
        QMenu* menu = window->advanced().eventMenu();
        if (menu == nullptr || !menu->isVisible()) return false;
        QAction* found = nullptr;
        for (const char* text : path) {
            if (menu == nullptr) return false;
            found = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == QString::fromUtf8(text)) found = action;
            if (found == nullptr) return false;
            menu = found->menu();
        }
        found->trigger();
        window->advanced().eventMenu()->hide();
        return true;
    }

    // Types `text` into the open delay editor and ends the edit with `key`.
    void typeDelay(const QString& text, Qt::Key key) {
        gui::CEditHelper* editor = eventList().lineEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, key);
    }

    // The user macros of the macro file.
    std::vector<MacroRecord> savedMacros() const {
        MacroStore saved;
        LoadUserMacros(saved, folder.path() / "Macro_EN.dat", {});
        return {saved.userMacros.begin(), saved.userMacros.begin() + std::max<int>(saved.userMacroCount, 0)};
    }

    // Labels the page paints now, by hot spot.
    std::string labelOf(int advancedSpot) const {
        const HotSpot& spot = advanced(advancedSpot);
        for (const PaintStep& step : window->page().paintPlan()) {
            if (step.kind == PaintKind::Text && step.rect.y >= spot.y && step.rect.y < spot.y + spot.height &&
                step.rect.x >= spot.x && step.rect.x < spot.x + spot.width)
                return step.text;
        }
        return {};
    }

    FakeKeyCapture* capture = nullptr;
};

} // namespace
} // namespace tq580
