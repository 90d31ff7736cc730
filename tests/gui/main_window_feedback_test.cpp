// What the window tells after an operation and what it marks unsaved, on the
// real window offscreen against tq580-emu: the band over the page comes and
// goes, a failure says why, an edit marks Apply and Save until they ran.
#include "tests/common/main_window_fixture.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

class WindowFeedbackTest : public MainWindowTest {
  protected:
    // The band's text as the window's last plan paints it; "" when none shows.
    std::string bandText() const {
        const PaintRect area = BandArea(layout);
        for (const auto& step : window->page().paintPlan())
            if (step.kind == PaintKind::Text && step.rect.y >= area.y &&
                step.rect.y + step.rect.height <= area.y + area.height)
                return step.text;
        return {};
    }
    // A pixel of the band's right frame, as the window shows it.
    QRgb bandFramePixel() {
        const PaintRect area = BandArea(layout);
        return PixelAt(*window, QPoint(area.x + area.width - 1, area.y + area.height / 2));
    }
    bool marked(const HotSpot& spot) const {
        for (const auto& step : window->page().paintPlan())
            if (step.kind == PaintKind::Text && step.text == kUnsavedMark && step.rect.x >= spot.x &&
                step.rect.x + step.rect.width <= spot.x + spot.width && step.rect.y >= spot.y &&
                step.rect.y + step.rect.height <= spot.y + spot.height)
                return true;
        return false;
    }
    static QRgb Colour(Rgb c) { return qRgb(c.r, c.g, c.b); }
};

TEST_F(WindowFeedbackTest, AfterApplyTheBandSaysSoAndGoesAndTheUnsavedMarkClears) {
    start();
    EXPECT_EQ(bandText(), "") << "the start's own push tells nothing";
    EXPECT_FALSE(marked(main(main_spot::Apply)));
    EXPECT_NE(bandFramePixel(), Colour(kBandDoneColour));

    click(main(main_spot::WheelOn));
    EXPECT_TRUE(marked(main(main_spot::Apply)));
    EXPECT_TRUE(marked(main(main_spot::SaveProfile)));
    click(main(main_spot::AdvancedTab));
    EXPECT_TRUE(marked(main(main_spot::Apply))) << "Apply acts on every page";
    EXPECT_FALSE(marked(main(main_spot::SaveProfile))) << "the bar's Save acts on the main page only";

    click(main(main_spot::Apply));
    EXPECT_EQ(WaitForReports(emu, 32).size(), 32u);
    EXPECT_EQ(bandText(), "Applied to the mouse");
    EXPECT_EQ(bandFramePixel(), Colour(kBandDoneColour));
    EXPECT_FALSE(marked(main(main_spot::Apply)));
    // It goes by itself, and the page under it shows again.
    QTRY_VERIFY_WITH_TIMEOUT(bandText().empty(), 10000);
    EXPECT_NE(bandFramePixel(), Colour(kBandDoneColour));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(WindowFeedbackTest, SaveAndAProfileSwitchClearTheMarkAndSaveNamesTheProfile) {
    start();
    click(main(main_spot::WheelOn));
    ASSERT_TRUE(marked(main(main_spot::SaveProfile)));
    click(main(main_spot::SaveProfile));
    EXPECT_EQ(bandText(), "Saved to profile " + std::to_string(controller->currentProfile()));
    EXPECT_FALSE(marked(main(main_spot::SaveProfile)));
    EXPECT_FALSE(marked(main(main_spot::Apply)));

    click(main(main_spot::WheelOff));
    ASSERT_TRUE(marked(main(main_spot::Apply)));
    click(main(main_spot::FirstProfile + 2));
    EXPECT_FALSE(marked(main(main_spot::Apply))) << "profile 3 shows as its file holds it";
    // In Chinese the band speaks Chinese.
    click(main(main_spot::Chinese));
    ASSERT_TRUE(LoadAllLayouts(layout, MakeSkinFolder(folder.path()), 0, {}));
    click(main(main_spot::Apply));
    EXPECT_EQ(bandText(), "已应用到鼠标");
}

TEST_F(WindowFeedbackTest, AFailedApplyOrSaveShowsWhyInTheFailuresColours) {
    start();
    refuseReports = true;
    click(main(main_spot::Apply));
    EXPECT_EQ(bandText(), "Saved, but the mouse took only 0 of 15 settings");
    EXPECT_EQ(bandFramePixel(), Colour(kBandFailedColour));
    refuseReports = false;

    const fs::path config = folder.path() / "config.ini";
    fs::permissions(config, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    click(main(main_spot::WheelOn));
    prompts.messages.clear();
    click(main(main_spot::SaveProfile));
    ASSERT_EQ(prompts.messages.size(), 1u) << "the message box still tells the whole path";
    EXPECT_EQ(bandText(), "Not saved: cannot write config.ini: the file is read-only");
    EXPECT_TRUE(marked(main(main_spot::SaveProfile))) << "still not saved";
    // A later success replaces the failure at once.
    fs::permissions(config, fs::perms::owner_write, fs::perm_options::add);
    click(main(main_spot::SaveProfile));
    EXPECT_EQ(bandText(), "Saved to profile " + std::to_string(controller->currentProfile()));
    EXPECT_EQ(bandFramePixel(), Colour(kBandDoneColour));
}

TEST_F(WindowFeedbackTest, ExportImportAndACancelledChoiceInTheBand) {
    start();
    const fs::path exported = folder.path() / "mine.ini";
    prompts.chooseNext(exported);
    click(main(main_spot::ExportSettings));
    EXPECT_EQ(bandText(), "Exported to mine.ini");
    prompts.chooseNext(exported);
    click(main(main_spot::ImportSettings));
    EXPECT_EQ(bandText(), "Imported mine.ini: Apply sends it to the mouse");
    window->page().showBand({});
    click(main(main_spot::ImportSettings)); // cancelled
    EXPECT_EQ(bandText(), "") << "a cancelled choice tells nothing";
}

// Hot spots tell what they do and the value their picture does not show;
// the tip follows the settings and the page.
TEST_F(WindowFeedbackTest, HotSpotsHaveTipsNamingWhatTheyDo) {
    start();
    const auto tipAt = [&](const HotSpot& spot) { return window->toolTipAt(centre(spot)).toStdString(); };
    EXPECT_EQ(tipAt(main(main_spot::FirstButton + 3)), "<qt>Button 4: DPI Up</qt>");
    EXPECT_EQ(tipAt(main(main_spot::Minimise)), "<qt>Minimise</qt>");
    EXPECT_EQ(tipAt(main(main_spot::Apply)), "") << "its label says it";
    click(main(main_spot::AdvancedTab));
    ASSERT_TRUE(controller->profiles().setSetting("FIRE_TIME", 120).changed);
    EXPECT_EQ(tipAt(advanced(advanced_spot::FireTimeBar)), "<qt>Fire interval: 120 ms</qt>");
    EXPECT_EQ(tipAt(main(main_spot::SaveProfile)), "") << "acts on the main page only";
    // What the window shows on a tooltip event.
    const QPoint at = centre(advanced(advanced_spot::FirstPointerSpeed + 5));
    QHelpEvent help(QEvent::ToolTip, at, window->mapToGlobal(at));
    QApplication::sendEvent(window.get(), &help);
    EXPECT_EQ(QToolTip::text().toStdString(), "<qt>Pointer speed 6</qt>");
}

} // namespace
} // namespace tq580
