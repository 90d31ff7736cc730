// The main window's start and its files: the push before the window shows,
// a missing mouse or layout, the first page's pictures, and the settings
// file's reads and writes.
#include "tests/common/held_clock.h"
#include "tests/common/main_window_fixture.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {
TEST_F(MainWindowTest, StartPushesTheFifteenReportsBeforeTheWindowShows) {
    makeWindow();
    ASSERT_EQ(window->initialise(), std::nullopt);
    EXPECT_FALSE(window->isVisible());
    const auto reports = WaitForReports(emu, 17);
    ASSERT_EQ(reports.size(), 17u);
    // Eight button functions, the wheel, four DPI steps, the lighting, the fire
    // time; then the release step (all buttons up, every key up).
    std::string commands;
    for (const auto& hex : reports)
        commands += hex.substr(3, 2) + " ";
    EXPECT_EQ(commands, "10 10 10 10 10 10 10 10 11 09 09 09 09 13 12 16 15 ");
    EXPECT_TRUE(prompts.messages.empty());

    EXPECT_EQ(window->windowTitle(), QStringLiteral("TQ580 GAMING MOUSE"));
    EXPECT_EQ(window->size(), QSize(window->windowShell().size().width, window->windowShell().size().height));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window->windowShell().outline().isEmpty());
    EXPECT_NE(window->windowShell().outline(), QRegion(window->rect())); // shaped, not rectangular
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

// The start's reads each tell the listeners (the bus's port and the
// notices hear every one), but the page's plan, with its texts measured, is
// built once, from all of them, and shows profile 1 and the macro names.
TEST_F(MainWindowTest, TheStartBuildsThePageOnceWhileEveryListenerHearsEachRead) {
    struct Counting final : ControllerListener {
        void settingsChanged() override { ++settings; }
        void macrosChanged() override { ++macros; }
        int settings = 0;
        int macros = 0;
    } heard;
    makeWindow();
    controller->addListener(heard);
    ASSERT_EQ(window->initialise(), std::nullopt);
    EXPECT_EQ(window->page().plansBuilt(), 1);
    EXPECT_GE(heard.settings, 1);
    EXPECT_GE(heard.macros, 1);
    const auto& plan = window->page().paintPlan();
    EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](const PaintStep& step) {
        return step.kind == PaintKind::Text && step.rect.width > 0;
    })) << "the plan built has its texts measured";
    controller->removeListener(heard);
}

// On the program's loop the window's start returns before its push: the
// window shows while the push waits in its settle. Apply clicked meanwhile
// waits for the push and its release step; the push's result reaches the
// window first (config.ini read-only: said), then the click's.
TEST_F(MainWindowTest, TheStartReturnsBeforeItsPushAndAClickMeanwhileFollowsIt) {
    test::HeldClock* clock = nullptr;
    adjustParts = [&](ControllerParts& parts) {
        auto held = std::make_unique<test::HeldClock>();
        clock = held.get();
        parts.clock = std::move(held);
    };
    const fs::path config = folder.path() / "config.ini";
    fs::permissions(config, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    makeWindow();
    const auto queued = [w = window.get()](std::function<void()> call) {
        QMetaObject::invokeMethod(w, std::move(call), Qt::QueuedConnection);
    };
    ASSERT_EQ(window->initialise(queued), std::nullopt);
    ASSERT_TRUE(clock->waitHeld());
    EXPECT_TRUE(FeatureReports(emu).empty()) << "returned before the push";
    window->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(prompts.messages.empty());

    clock->releaseAfter(std::chrono::milliseconds(100));
    click(main(main_spot::Apply));
    const auto reports = WaitForReports(emu, 15 + 2 + 15);
    ASSERT_EQ(reports.size(), 15u + 2u + 15u);
    EXPECT_EQ(reports[15].substr(0, 5), "07 16") << "the start's release step before the click's reports";
    ASSERT_EQ(prompts.messages.size(), 2u) << "the push's result, then the click's";
    for (const auto& message : prompts.messages)
        EXPECT_NE(message.find("the file is read-only"), std::string::npos) << message;
    QCoreApplication::processEvents(); // the queued end of the push: told already, not again
    EXPECT_EQ(prompts.messages.size(), 2u);
}

// Exit Driver while the start's push waits in its settle: the push and its
// release step go out whole, then HostExit; the push is no longer reported.
TEST_F(MainWindowTest, ExitDuringTheStartPushLetsGoOfTheMouseAfterIt) {
    test::HeldClock* clock = nullptr;
    adjustParts = [&](ControllerParts& parts) {
        auto held = std::make_unique<test::HeldClock>();
        clock = held.get();
        parts.clock = std::move(held);
    };
    makeWindow();
    ASSERT_EQ(window->initialise([w = window.get()](std::function<void()> call) {
        QMetaObject::invokeMethod(w, std::move(call), Qt::QueuedConnection);
    }),
              std::nullopt);
    ASSERT_TRUE(clock->waitHeld());
    ASSERT_TRUE(FeatureReports(emu).empty()) << "returned before the push";

    clock->releaseAfter(std::chrono::milliseconds(100));
    window->exitDriver();
    const auto reports = WaitForReports(emu, 15 + 2 + 1);
    ASSERT_EQ(reports.size(), 15u + 2u + 1u);
    EXPECT_EQ(reports[15].substr(0, 5), "07 16");
    EXPECT_EQ(reports.back().substr(0, 5), "07 20") << "HostExit last";
    QCoreApplication::processEvents(); // the queued end of the push
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, StartWithoutTheMouseShowsThePlugInPromptAndLeavesFilesAlone) {
    struct Case {
        const char* name;
        bool removeSettingsFile;
        bool background; // --tray: nobody may be there to answer a prompt
        const char* prompt;
        int status;
    };
    const Case cases[] = {
        {"english settings file", false, false, "Please plug-in【TQ580】USB Mouse", 0},
        {"background start: no prompt, status 3", false, true, nullptr, 3},
        {"no settings file: chinese", true, false, "请插入【TQ580】USB鼠标", 0},
    };
    ASSERT_NE(emu.connect(), nullptr); // serving: the unplug reaches it
    ASSERT_EQ(emu.ctl({"unplug"}), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.removeSettingsFile) fs::remove(folder.path() / "config.ini");
        prompts.messages.clear();
        const auto before = Snapshot(folder.path());
        makeWindow();
        window->setBackgroundStart(c.background);
        EXPECT_EQ(window->initialise(), std::optional<int>(c.status));
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(prompts.messages,
                  c.prompt ? std::vector<std::string>{c.prompt} : std::vector<std::string>{});
        EXPECT_EQ(Snapshot(folder.path()), before);
        window.reset();
        controller.reset();
    }
    EXPECT_TRUE(FeatureReports(emu).empty());
}

TEST_F(MainWindowTest, AStartWithoutAValidCurConfigPushesAndShowsProfileOne) {
    const fs::path config = folder.path() / "config.ini";
    std::string text = test::ReadAll(config);
    const std::string line = "CurConfig=1\n";
    ASSERT_NE(text.find(line), std::string::npos);
    text.replace(text.find(line), line.size(), "CurConfig=0\n");
    std::ofstream(config, std::ios::trunc) << text;

    start();
    // The shipped profile 1 is the factory one, written out by hand in the
    // table (the start's release step follows it).
    auto pushed = FeatureReports(emu);
    pushed.resize(std::min<std::size_t>(pushed.size(), test::kFactoryApplyReports.size()));
    EXPECT_EQ(Prefixes(pushed, Hex(test::kFactoryApplyReports)), Hex(test::kFactoryApplyReports));
    EXPECT_EQ(controller->currentProfile(), 1);
    EXPECT_EQ(ini::GetProfileString(config, "Init", "CurConfig", 5), "1");
    EXPECT_EQ(test::ReadAll(config).find("[Config0]"), std::string::npos);
    // Profile 1's spot is drawn down.
    SpotProbe one;
    ASSERT_NO_FATAL_FAILURE(
        probeSpot(main(main_spot::FirstProfile), skin_pictures::MainDown, skin_pictures::MainNormal, one));
    EXPECT_EQ(PixelAt(*window, one.at), one.first);
}

TEST_F(MainWindowTest, MissingLayoutFileEndsTheStartWithOneMessage) {
    fs::remove(folder.path() / "skins/INI_EN/skin_color_en.ini");
    makeWindow();
    EXPECT_EQ(window->initialise(), std::optional<int>(1));
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"找不到配置文件"});
    EXPECT_TRUE(FeatureReports(emu).empty());
}

// config.ini read-only: each spot that writes it says why in a message box
// and leaves the file as it was; Apply still sends the fifteen reports.
TEST_F(MainWindowTest, ASettingsFileThatCannotBeWrittenIsSaidWithItsReason) {
    struct Case {
        const char* name;
        int spot;
        std::size_t reportsSent;
    };
    const Case cases[] = {
        {"apply", main_spot::Apply, 15},
        {"save", main_spot::SaveProfile, 0},
        {"language switch", main_spot::Chinese, 0},
    };
    start();
    ASSERT_EQ(WaitForReports(emu, 17).size(), 17u); // the start's push and release step
    const fs::path config = folder.path() / "config.ini";
    fs::permissions(config, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = test::ReadAll(config);
    std::size_t reports = 17;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        click(main(c.spot));
        reports += c.reportsSent;
        EXPECT_EQ(WaitForReports(emu, reports).size(), reports);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_NE(prompts.messages[0].find(config.string()), std::string::npos) << prompts.messages[0];
        EXPECT_NE(prompts.messages[0].find("the file is read-only"), std::string::npos)
            << prompts.messages[0];
        EXPECT_EQ(test::ReadAll(config), before);
    }
}

// A mouse still plugged in that refuses the reports runs other settings than
// the page shows: Apply says so (the file is saved all the same).
TEST_F(MainWindowTest, AnApplyTheMouseRefusedIsSaid) {
    start();
    refuseReports = true;
    prompts.messages.clear();
    click(main(main_spot::Apply));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], "The mouse took only 0 of 15 settings reports.");
    EXPECT_EQ(FeatureReports(emu).size(), 17u) << "only the start's push and release step reached the mouse";
}

TEST_F(MainWindowTest, ExportAndImportThroughThePromptsFileChoice) {
    start();
    const fs::path exported = folder.path() / "mine.ini";
    prompts.chooseNext(exported);
    click(main(main_spot::ExportSettings));
    ASSERT_EQ(prompts.choices.size(), 1u);
    EXPECT_EQ(prompts.choices[0].kind, FileChoice::Kind::Save);
    EXPECT_EQ(prompts.choices[0].filterText, "All Files(*.ini)");
    EXPECT_EQ(prompts.choices[0].defaultExtension, "ini");
    EXPECT_TRUE(prompts.choices[0].confirmOverwrite);
    EXPECT_EQ(prompts.choices[0].startFolder, folder.path());
    EXPECT_NE(test::ReadAll(exported).find("[Config7]"), std::string::npos);

    click(main(main_spot::FirstDpiGrid)); // step 0 -> 200 DPI
    prompts.chooseNext(exported);
    click(main(main_spot::ImportSettings));
    EXPECT_EQ(prompts.choices.back().kind, FileChoice::Kind::Open);
    EXPECT_NE(controller->settings().dpiSet[0], 0);
    // A cancelled choice changes nothing and says nothing.
    click(main(main_spot::ImportSettings));
    EXPECT_TRUE(prompts.messages.empty());
}

// Only the main page's pictures are decoded for the first paint; a picture
// replaced on disk shows without a hover, the file watch telling the window.
TEST_F(MainWindowTest, StartDecodesTheFirstPageOnlyAndAReplacedPictureShowsAtOnce) {
    start();
    QCoreApplication::processEvents();
    const std::size_t firstPage = window->page().pictures().size();
    EXPECT_GE(firstPage, 1u);
    EXPECT_LE(firstPage, 3u) << "normal, over and down of the main page at most";
    EXPECT_FALSE(window->page().pictures().packPagePictures()) << "left as decoded after the first frame";

    const HotSpot& apply = main(main_spot::Apply);
    const QPoint probe(apply.x + 2, apply.y + 2);
    const QRgb before = PixelAt(*window, probe);
    const QRgb replacement = qRgb(12, 200, 34);
    ASSERT_NE(before & 0xFFFFFF, replacement & 0xFFFFFF);
    QImage flat(window->windowShell().size().width, window->windowShell().size().height,
                QImage::Format_RGB32);
    flat.fill(replacement);
    const fs::path skins = MakeSkinFolder(folder.path());
    ASSERT_TRUE(flat.save(QString::fromStdString((skins / "new.png").string()), "PNG"));
    test::PaintCounter paints;
    window->installEventFilter(&paints);
    fs::rename(skins / "new.png", skins / "main_normal.jpg");
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.paints > 0; }, 3000));
    window->removeEventFilter(&paints);
    EXPECT_EQ(PixelAt(*window, probe) & 0xFFFFFF, replacement & 0xFFFFFF);
}

} // namespace
} // namespace tq580
