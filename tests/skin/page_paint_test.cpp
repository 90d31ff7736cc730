// What a paint draws besides the page model's own state: the band telling
// what an operation did, and the marks of unsaved changes, on the shipped
// layouts. No Qt.
#include "skin/main_spots.h"
#include "skin/page_paint.h"
#include "skin/skin_files.h"
#include "tests/common/paint_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tq580 {
namespace {

// Seven pixels per character, 14 high, as the English font.
TextExtent FixedMeasure(std::string_view text) {
    // Counts only the bytes that are not UTF-8 continuation bytes, so each code point is 7 pixels
    // whatever its length: "已保存" is 9 bytes but 21 pixels.
    const auto codePoints =
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return {static_cast<std::int32_t>(7 * codePoints), 14};
}

// Half-open comparison: rectangles that only touch along an edge do not overlap.
bool Overlaps(const PaintRect& a, const HotSpot& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Edges count as inside, so a rectangle equal to the outer one is inside it.
bool Inside(const PaintRect& inner, const PaintRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

PaintRect RectOf(const HotSpot& spot) {
    return {spot.x, spot.y, spot.width, spot.height};
}

class PagePaintTest : public ::testing::Test {
  protected:
    // Every fixture test starts from the English layout (language 1), factory settings and profile
    // 1.
    void SetUp() override {
        ASSERT_TRUE(LoadAllLayouts(layout, MakeSkinFolder(TQ580_SOURCE_DIR "/data"), 1, {}));
        loadFactoryValues(settings);
        settings.currentProfile = 1;
    }

    std::vector<PaintStep> plan() {
        // The fields are in the same order as in the PictureAreas test below: an 800 by 640
        // window, language 1 and not recording. The band and the unsaved flags then come from the
        // fixture members, so each test sets only those.
        PaintInputs in{layout, ui, settings, macros, {800, 640}, 1, false, 0, 0, false};
        // An empty band becomes a null pointer, and no band is drawn.
        in.band = band ? &*band : nullptr;
        in.settingsUnsaved = settingsUnsaved;
        in.macrosUnsaved = macrosUnsaved;
        return BuildPaintPlan(in, FixedMeasure);
    }
    // Keeps only text steps that lie wholly inside the area; texts that merely cross it are left
    // out.
    std::vector<PaintStep> textsIn(const PaintRect& area) {
        std::vector<PaintStep> out;
        for (auto& step : plan())
            if (step.kind == PaintKind::Text && Inside(step.rect, area)) out.push_back(step);
        return out;
    }

    SkinLayout layout;
    UiState ui;
    MouseSettings settings;
    MacroStore macros;
    std::optional<BandMessage> band;
    bool settingsUnsaved = false;
    bool macrosUnsaved = false;
};

// Drawn over the page, the band must hide nothing the user reads or clicks,
// in either language.
TEST_F(PagePaintTest, TheBandLiesAboveTheBarAndCoversNoHotSpotOfAnyPage) {
    // Both layouts are loaded here, because the fixture's layout is English only.
    for (const std::uint8_t language : {std::uint8_t{0}, std::uint8_t{1}}) {
        SkinLayout shown;
        ASSERT_TRUE(LoadAllLayouts(shown, MakeSkinFolder(TQ580_SOURCE_DIR "/data"), language, {}));
        const PaintRect area = BandArea(shown);
        ASSERT_FALSE(area.empty());
        const HotSpot& apply = shown.mainSpots[main_spot::Apply];
        const HotSpot& import = shown.mainSpots[main_spot::ImportSettings];
        // The band must end above the Apply button and span from the left edge of Import Settings
        // to the right edge of Apply.
        EXPECT_LT(area.y + area.height, apply.y) << "above the bar's buttons";
        EXPECT_EQ(area.x, import.x);
        EXPECT_EQ(area.x + area.width, apply.x + apply.width);
        const auto check = [&](const auto& spots, const char* table) {
            for (std::size_t i = 0; i < spots.size(); ++i) {
                // Spots with zero width or height are skipped, since they can be neither seen nor
                // clicked.
                if (spots[i].width > 0 && spots[i].height > 0) {
                    EXPECT_FALSE(Overlaps(area, spots[i]))
                        << table << " spot " << i << " (language " << int(language) << ")";
                }
            }
        };
        check(shown.mainSpots, "main");
        check(shown.advancedSpots, "advanced");
        check(shown.colorSpots, "colour");
    }
}

TEST_F(PagePaintTest, TheBandShowsItsTextInItsTonesColoursOverEverything) {
    const PaintRect area = BandArea(layout);
    EXPECT_TRUE(textsIn(area).empty()) << "no band, nothing drawn there";
    struct Case {
        BandTone tone;
        Rgb text;
        Rgb frame;
        std::int32_t leftEdge; // the frame's width on the left
    };
    // A done band uses one colour for its text and frame, with a 1-pixel left edge. A failed band
    // has its own text colour and a 4-pixel left edge.
    const Case cases[] = {{BandTone::Done, kBandDoneColour, kBandDoneColour, 1},
                          {BandTone::Failed, kBandFailedTextColour, kBandFailedColour, 4}};
    for (const SkinPage page : {SkinPage::Main, SkinPage::Advanced, SkinPage::Color}) {
        for (const auto& c : cases) {
            ui.currentPage = page;
            band = BandMessage{"Applied to the mouse", c.tone};
            const auto steps = plan();
            // The band's background is the fill step whose rectangle is exactly the band area.
            const auto fill = std::find_if(steps.begin(), steps.end(), [&](const PaintStep& s) {
                return s.kind == PaintKind::Fill && s.rect == area;
            });
            ASSERT_NE(fill, steps.end());
            EXPECT_EQ(fill->colour, kBandFillColour);
            // Nothing drawn after the band's fill reaches outside it: the
            // band is the last thing painted there.
            for (auto it = fill; it != steps.end(); ++it)
                EXPECT_TRUE(Inside(it->rect, area)) << it->text;
            // The left edge is searched for only after the fill, so an earlier full-height fill at
            // the same x is not mistaken for it.
            const auto left = std::find_if(fill + 1, steps.end(), [&](const PaintStep& s) {
                return s.kind == PaintKind::Fill && s.rect.x == area.x && s.rect.height == area.height;
            });
            ASSERT_NE(left, steps.end());
            EXPECT_EQ(left->rect.width, c.leftEdge);
            EXPECT_EQ(left->colour, c.frame);
            // The message must be the very last step of the plan.
            const auto& text = steps.back();
            ASSERT_EQ(text.kind, PaintKind::Text);
            EXPECT_EQ(text.text, "Applied to the mouse");
            EXPECT_EQ(text.colour, c.text);
            // The message is 20 characters, which is 140 pixels under FixedMeasure; it is centred
            // in what remains of the band.
            EXPECT_EQ(text.rect.x, area.x + (area.width - 7 * 20) / 2) << "centred";
        }
    }
}

TEST_F(PagePaintTest, ALongReasonIsCutToTheBandWithAnEllipsis) {
    const PaintRect area = BandArea(layout);
    std::string reason = "Not saved: cannot write config.ini: ";
    // The reason is grown until it is at least twice the band's width, so it has to be cut.
    while (FixedMeasure(reason).width < 2 * area.width)
        reason += "the file is read-only ";
    band = BandMessage{reason, BandTone::Failed};
    const auto texts = textsIn(area);
    ASSERT_EQ(texts.size(), 1u);
    // The cut text leaves 20 pixels of the band free, and it falls short of that limit by less
    // than two characters.
    EXPECT_LE(texts[0].rect.width, area.width - 20) << "room kept at both ends";
    EXPECT_GT(texts[0].rect.width, area.width - 20 - 2 * 7) << "no more cut than needed";
    EXPECT_TRUE(texts[0].text.ends_with("\u2026"));
    // U+2026 takes three bytes in UTF-8. Dropping them must leave a prefix of the full reason.
    EXPECT_TRUE(reason.starts_with(texts[0].text.substr(0, texts[0].text.size() - 3)));
}

TEST(ElideText, KeepsWholeCodePointsAndWhatFits) {
    struct Case {
        std::string_view text;
        std::int32_t width;
        std::string_view expected;
    };
    // Each code point is 7 pixels wide. Width 49 holds 7, but the shown text is "Saved" plus the
    // ellipsis, because the blank before the ellipsis is dropped. Width 7 holds only the ellipsis.
    // Width 6 cannot hold even that, so the result is empty.
    const Case cases[] = {
        {"Saved", 35, "Saved"},               // fits exactly
        {"Saved to profile 2", 49, "Saved…"}, // 6 + 1 characters, no blank before the ellipsis
        {"已保存到配置 2", 35, "已保存到…"},  // cut between code points
        {"Saved", 7, "…"},
        {"Saved", 6, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElideText(c.text, c.width, FixedMeasure), c.expected) << c.text << " in " << c.width;
}

TEST_F(PagePaintTest, UnsavedMarksSitOnTheButtonsThatSaveOnThePagesWhereTheyAct) {
    // A spot counts as marked when any text inside it is the unsaved mark in the mark's colour.
    const auto marked = [&](const HotSpot& spot) {
        const auto texts = textsIn(RectOf(spot));
        return std::any_of(texts.begin(), texts.end(), [](const PaintStep& s) {
            return s.text == kUnsavedMark && s.colour == kUnsavedMarkColour;
        });
    };
    const HotSpot& apply = layout.mainSpots[main_spot::Apply];
    const HotSpot& save = layout.mainSpots[main_spot::SaveProfile];
    const HotSpot& saveMacros = layout.advancedSpots[advanced_spot::SaveMacroSettings];
    struct Case {
        SkinPage page;
        bool settings;
        bool macros;
        bool onApply, onSave, onMacroSave;
    };
    // Apply is marked for unsaved settings on every page. The bar's Save is marked only on the
    // main page. The macro save button is marked only on the advanced page, and only for unsaved
    // macros.
    const Case cases[] = {
        {SkinPage::Main, false, false, false, false, false},
        {SkinPage::Main, true, true, true, true, false},       // the macro page is not shown
        {SkinPage::Advanced, true, false, true, false, false}, // the bar's Save acts on the main page only
        {SkinPage::Advanced, false, true, false, false, true},
        {SkinPage::Color, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        ui.currentPage = c.page;
        settingsUnsaved = c.settings;
        macrosUnsaved = c.macros;
        SCOPED_TRACE(::testing::Message()
                     << "page " << int(c.page) << " settings " << c.settings << " macros " << c.macros);
        EXPECT_EQ(marked(apply), c.onApply);
        EXPECT_EQ(marked(save), c.onSave);
        // The macro save spot is checked only on the advanced page, where it is shown.
        if (c.page == SkinPage::Advanced) {
            EXPECT_EQ(marked(saveMacros), c.onMacroSave);
        }
    }
    // The mark keeps clear of the button's own label.
    ui.currentPage = SkinPage::Main;
    settingsUnsaved = true;
    const auto texts = textsIn(RectOf(apply));
    // With only settings unsaved, Apply holds exactly its label and the mark. They are told apart
    // by their text, not by their order in the plan.
    ASSERT_EQ(texts.size(), 2u);
    const auto& label = texts[0].text == kUnsavedMark ? texts[1] : texts[0];
    const auto& mark = texts[0].text == kUnsavedMark ? texts[0] : texts[1];
    EXPECT_GE(mark.rect.x, label.rect.x + label.rect.width);
}

// Only PictureAreas' parts of the over and down pictures are kept decoded:
// every rectangle a plan copies from a picture other than the frame's must
// lie inside one of them, or a lit or pressed spot would paint with pixels
// missing. Every page of both shipped layouts, in every state of
// tests/common/paint_states.h.
TEST(PictureAreas, HoldEveryPieceAPlanCopiesFromThePagesPictures) {
    // The areas and every plan use the same window size, so their rectangles can be compared.
    const SkinSize size{800, 640};
    for (const std::uint8_t language : {std::uint8_t{0}, std::uint8_t{1}}) {
        SkinLayout layout;
        ASSERT_TRUE(LoadAllLayouts(layout, MakeSkinFolder(TQ580_SOURCE_DIR "/data"), language, {}));
        for (const SkinPage page : {SkinPage::Main, SkinPage::Advanced, SkinPage::Color}) {
            // Holds one list of kept rectangles per picture role, indexed by the role's
            // PaintPicture value from 0 to 4.
            std::array<std::vector<PaintRect>, 5> areas;
            for (std::size_t role = 0; role < areas.size(); ++role)
                areas[role] = PictureAreas(layout, page, static_cast<PaintPicture>(role), size);
            const std::vector<PaintRect> frame = {PaintRect{0, 0, size.width, size.height}};
            // Role 0 keeps exactly the whole frame.
            EXPECT_EQ(areas[0], frame);
            int plans = 0;
            int copies = 0;
            ::testing::AssertionResult held = ::testing::AssertionSuccess();
            test::ForEachPaintState(page, [&](const test::PaintState& state) {
                const PaintInputs in{layout, state.ui, state.settings, state.macros,
                                     size,   language, state.recording};
                ++plans;
                for (const PaintStep& step : BuildPaintPlan(in, FixedMeasure)) {
                    // Only copies from pictures other than the normal one are checked against the
                    // kept areas.
                    if (step.kind != PaintKind::Copy || step.picture == PaintPicture::Normal) continue;
                    ++copies;
                    const auto& kept = areas[static_cast<std::size_t>(step.picture)];
                    if (std::none_of(kept.begin(), kept.end(),
                                     [&](const PaintRect& area) { return Inside(step.rect, area); })) {
                        const UiState& ui = state.ui;
                        held = ::testing::AssertionFailure()
                               << "language " << int(language) << " page " << int(page) << " picture "
                               << int(step.picture) << " copies " << step.rect.x << "," << step.rect.y << " "
                               << step.rect.width << "x" << step.rect.height << " (hover " << ui.mainHover
                               << "/" << ui.advancedHover << "/" << ui.colorHover << ")";
                        return false;
                    }
                }
                return true;
            });
            ASSERT_TRUE(held);
            // Requires more than one such copy per state on average, so the check cannot pass
            // merely by having nothing to check.
            EXPECT_GT(copies, plans) << "the plans copied little from the over and down pictures";
        }
    }
}

} // namespace
} // namespace tq580
