/*
 * Tests the layout reader on ini-style files written to a temporary folder. It covers how
 * SplitLayoutEntry cuts a value into seven fields, and how ReadLayoutEntry looks up a section and
 * key, cuts long values and reports a missing file. It also covers the four per-window loaders and
 * LoadAllLayouts that fill a SkinLayout, and the helpers that build layout and picture paths.
 * Recorder gathers what the reader sends through LayoutHooks, keeping messages as text and exit
 * requests as a count. With it each test can check that a failure is reported exactly once and
 * leaves the layout as it was.
 */
#include "skin/skin_files.h"
#include "skin/skin_layout.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace tq580 {
namespace {

using Fields = std::array<std::string, 7>;

// Records what the layout reader hands to the window.
struct Recorder {
    std::vector<std::string> messages;
    int exits = 0;
    // The lambdas capture this, so the hooks are valid only while the Recorder that made them
    // lives.
    LayoutHooks hooks() {
        return {[this](std::string_view text) { messages.emplace_back(text); }, [this] { ++exits; }};
    }
};

// tooManyFields marks values with a seventh comma, which must send kLayoutErrorMessage exactly
// once.
struct SplitCase {
    const char* name;
    std::string value;
    Fields fields;
    bool tooManyFields;
};

// As the cases show, each of fields 0 to 5 takes the text up to the next comma after the cursor.
// When no comma is left, that field is empty and the cursor returns to the value's start; field 6
// takes everything from the cursor on. Trace for "a,b,c,d,e": fields a, b, c, d, then an empty
// field 4, then field 5 reads "a" again, and field 6 gets "b,c,d,e". A value with no comma at all
// fills field 0 alone.
TEST(SplitLayoutEntry, FollowsTheCommaCursorRule) {
    const std::string cut259(259, 'x');
    const std::vector<SplitCase> cases = {
        {"six commas", "0,10,20,30,40,Apply,", {"0", "10", "20", "30", "40", "Apply", ""}, false},
        {"six commas, last field set", "a,1,2,3,4,L,tail", {"a", "1", "2", "3", "4", "L", "tail"}, false},
        {"five commas",
         "0,10,20,30,40,Apply",
         {"0", "10", "20", "30", "40", "", "0,10,20,30,40,Apply"},
         false},
        {"four commas", "a,b,c,d,e", {"a", "b", "c", "d", "", "a", "b,c,d,e"}, false},
        {"four commas, one at the end", "a,b,c,d,", {"a", "b", "c", "d", "", "a", "b,c,d,"}, false},
        {"one comma",
         "Left Button,x",
         {"Left Button", "", "Left Button", "", "Left Button", "", "Left Button,x"},
         false},
        {"no comma", "12", {"12", "", "", "", "", "", ""}, false},
        {"empty", "", {"", "", "", "", "", "", ""}, false},
        {"six empty fields", ",,,,,,", {"", "", "", "", "", "", ""}, false},
        {"seven commas", "n,1,2,3,4,L,x,y", {"n", "1", "2", "3", "4", "L", "x,y"}, true},
        {"many commas", "n,1,2,3,4,L,,,,", {"n", "1", "2", "3", "4", "L", ",,,"}, true},
        {"UTF-8 label", "按键,1,2,3,4,应用,", {"按键", "1", "2", "3", "4", "应用", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        const auto entry = SplitLayoutEntry(c.value, [&](std::string_view m) { messages.emplace_back(m); });
        EXPECT_EQ(entry.fields, c.fields);
        EXPECT_EQ(messages, c.tooManyFields ? std::vector<std::string>{std::string(kLayoutErrorMessage)}
                                            : std::vector<std::string>{});
    }
}

// A value with seven commas and an empty sink still splits, with field 6 holding "g,h"; the
// missing sink must not stop the call.
TEST(SplitLayoutEntry, WorksWithoutASink) {
    EXPECT_EQ(SplitLayoutEntry("a,b,c,d,e,f,g,h", {}).fields[6], "g,h");
}

// Each test gets a fresh temporary folder, Recorder and default SkinLayout. write places text
// under the file name that the file kind and language flag select.
class LayoutFiles : public ::testing::Test {
  protected:
    std::string_view name(LayoutFile file, std::uint8_t language) { return LayoutFileName(file, language); }
    void write(LayoutFile file, std::uint8_t language, const std::string& text) {
        folder.write(name(file, language), text);
    }

    test::TempFolder folder;
    Recorder recorder;
    SkinLayout layout;
};

// The section name matches regardless of case: "buttonpos" finds [BUTTONPOS]. A key absent from a
// present file gives an empty entry and no message. A missing file gives an empty entry, one
// kMissingFileMessage and one exit request.
TEST_F(LayoutFiles, ReadsOneEntryAndReportsAMissingFile) {
    write(LayoutFile::Main, 1, "[BUTTONPOS]\n3 = save,10,20,30,40,Save,\n");
    const auto file = LayoutFilePath(folder.path(), LayoutFile::Main, 1);

    auto read = ReadLayoutEntry(file, "buttonpos", 3, recorder.hooks());
    EXPECT_FALSE(read.fileMissing);
    EXPECT_EQ(read.entry.fields, (Fields{"save", "10", "20", "30", "40", "Save", ""}));
    read = ReadLayoutEntry(file, "BUTTONPOS", 4, recorder.hooks());
    EXPECT_FALSE(read.fileMissing);
    EXPECT_EQ(read.entry, LayoutEntry{});
    EXPECT_TRUE(recorder.messages.empty());

    read = ReadLayoutEntry(folder.path() / "absent.ini", "BUTTONPOS", 3, recorder.hooks());
    EXPECT_TRUE(read.fileMissing);
    EXPECT_EQ(read.entry, LayoutEntry{});
    EXPECT_EQ(recorder.messages, std::vector<std::string>{std::string(kMissingFileMessage)});
    EXPECT_EQ(recorder.exits, 1);
}

TEST_F(LayoutFiles, ValuesAreCutAt259Characters) {
    // The seventh comma lies beyond the cut, so no message: field 6 ends at the cut.
    const std::string long7 = "a,b,c,d,e,f," + std::string(250, 'x') + ",,";
    std::string han;
    for (int i = 0; i < 300; ++i)
        han += "字";
    write(LayoutFile::Main, 1,
          "[FUN_STRING]\n1=" + std::string(300, 'n') + "\n2=" + han + "\n[BUTTONPOS]\n0=" + long7 + "\n");
    const auto file = LayoutFilePath(folder.path(), LayoutFile::Main, 1);

    // 300 n's come back as exactly 259.
    EXPECT_EQ(ReadLayoutEntry(file, "FUN_STRING", 1, recorder.hooks()).entry.fields[0],
              std::string(259, 'n'));
    // The cut counts characters, not bytes: the 300 Han characters, three UTF-8 bytes each, come
    // back as 259 characters.
    std::string han259;
    for (int i = 0; i < 259; ++i)
        han259 += "字";
    EXPECT_EQ(ReadLayoutEntry(file, "FUN_STRING", 2, recorder.hooks()).entry.fields[0], han259);
    // The prefix "a,b,c,d,e,f," is 12 characters, so after the cut field 6 keeps 259 − 12 = 247
    // x's and loses the trailing commas.
    EXPECT_EQ(ReadLayoutEntry(file, "BUTTONPOS", 0, recorder.hooks()).entry.fields[6], std::string(247, 'x'));
    EXPECT_TRUE(recorder.messages.empty());
}

// HotSpot takes fields 1 to 4 as numbers and field 5 as the label, ignoring field 0. The numbers
// are read leniently: " -7 " gives -7, "+8px" gives 8 and "abc" gives 0. The label keeps its
// spaces. Entry 2 has only field 0, so it stays a default HotSpot. FUN_STRING fills functionNames
// from field 0, so "Left Button,x" gives "Left Button". Key 0 is not read into functionNames[0].
TEST_F(LayoutFiles, MainLayoutFillsSpotsAndFunctionNames) {
    write(LayoutFile::Main, 1,
          "[BUTTONPOS]\n"
          "0=0,10,20,30,40,Apply,\n"
          "1=0,10,20,30,40,Apply\n"
          "2=12\n"
          "3=x, -7 ,+8px,abc,9,  spaced  ,\n"
          "123=last,1,2,3,4,End,\n"
          "124=beyond,1,1,1,1,No,\n"
          "[FUN_STRING]\n"
          "0=never read\n"
          "1=Left Button,x\n"
          "2=12\n"
          "54=Macro 13\n"
          "55=beyond\n");
    EXPECT_TRUE(LoadMainLayout(layout, folder.path(), 1, recorder.hooks()));

    EXPECT_EQ(layout.mainSpots[0], (HotSpot{10, 20, 30, 40, "Apply"}));
    EXPECT_EQ(layout.mainSpots[1], (HotSpot{10, 20, 30, 40, ""}));
    EXPECT_EQ(layout.mainSpots[2], HotSpot{});
    EXPECT_EQ(layout.mainSpots[3], (HotSpot{-7, 8, 0, 9, "  spaced  "}));
    EXPECT_EQ(layout.mainSpots[4], HotSpot{});
    EXPECT_EQ(layout.mainSpots[123], (HotSpot{1, 2, 3, 4, "End"}));
    EXPECT_EQ(layout.functionNames[0], "");
    EXPECT_EQ(layout.functionNames[1], "Left Button");
    EXPECT_EQ(layout.functionNames[2], "12");
    EXPECT_EQ(layout.functionNames[54], "Macro 13");
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(recorder.exits, 0);
}

// Each EDIT and MACRODISPLAY rectangle is left, top, left + width, top + height: 100,50,40,20
// gives {100, 50, 140, 70}. EDIT keys 3 and 4 fill the loop-count and macro-name edits, and
// MACRODISPLAY keys 1 and 2 fill the macro and event lists. For the events entry, 2147483647 + 1
// wraps to -2147483648 and -2147483648 + -1 wraps to 2147483647.
TEST_F(LayoutFiles, AdvancedLayoutMakesControlRects) {
    write(LayoutFile::Advanced, 0,
          "[BUTTONPOS]\n51=n,5,6,7,8,录制,\n"
          "[EDIT]\n3=edit,100,50,40,20,,\n4=name,10,10,200,22,,\n1=unused,9,9,9,9,,\n"
          "[MACRODISPLAY]\n1=list,0,0,5,5\n2=events,2147483647,-2147483648,1,-1,,\n");
    EXPECT_TRUE(LoadAdvancedLayout(layout, folder.path(), 0, recorder.hooks()));

    EXPECT_EQ(layout.advancedSpots[51], (HotSpot{5, 6, 7, 8, "录制"}));
    EXPECT_EQ(layout.controlRects[kLoopCountEditRect], (ControlRect{100, 50, 140, 70}));
    EXPECT_EQ(layout.controlRects[kMacroNameEditRect], (ControlRect{10, 10, 210, 32}));
    // Four commas: the height field comes out empty, so the height is 0.
    EXPECT_EQ(layout.controlRects[kMacroListRect], (ControlRect{0, 0, 5, 0}));
    // 32-bit coordinates wrap as they would in the file's 32-bit fields.
    EXPECT_EQ(layout.controlRects[kEventListRect],
              (ControlRect{2147483647, -2147483648, -2147483648, 2147483647}));
}

// Entries 0 and 2 each have more than six commas, and each sends one message. The loader still
// returns true without an exit request and keeps each entry's first six fields.
TEST_F(LayoutFiles, TooManyFieldsIsReportedPerEntryAndLoadingGoesOn) {
    write(LayoutFile::Warning, 1,
          "[BUTTONPOS]\n0=ok,1,2,3,4,OK,,extra\n1=no,5,6,7,8,Cancel,\n2=m,0,0,9,9,Hi,x,y,z\n");
    EXPECT_TRUE(LoadWarningLayout(layout, folder.path(), 1, recorder.hooks()));
    EXPECT_EQ(recorder.messages, std::vector<std::string>(2, std::string(kLayoutErrorMessage)));
    EXPECT_EQ(recorder.exits, 0);
    EXPECT_EQ(layout.warningSpots[0], (HotSpot{1, 2, 3, 4, "OK"}));
    EXPECT_EQ(layout.warningSpots[1], (HotSpot{5, 6, 7, 8, "Cancel"}));
    EXPECT_EQ(layout.warningSpots[2], (HotSpot{0, 0, 9, 9, "Hi"}));
}

// Both empty files and missing entries count as loaded. After switching to flag 0 the layout
// equals a default one plus the two Chinese entries. So English values that the Chinese files
// lack, such as mainSpots[5] and the rectangle from EDIT 3, are cleared, not kept.
TEST_F(LayoutFiles, LanguageSwitchReplacesEveryEntry) {
    write(LayoutFile::Main, 1,
          "[BUTTONPOS]\n0=a,1,1,1,1,Save,\n5=a,2,2,2,2,Five,\n[FUN_STRING]\n1=Left Button\n");
    write(LayoutFile::Color, 1, "[BUTTONPOS]\n0=a,3,3,3,3,Red,\n");
    write(LayoutFile::Advanced, 1, "[BUTTONPOS]\n0=a,4,4,4,4,Import,\n[EDIT]\n3=e,1,1,1,1,,\n");
    write(LayoutFile::Warning, 1, "[BUTTONPOS]\n2=a,5,5,5,5,Warning,\n");
    write(LayoutFile::Main, 0, "[BUTTONPOS]\n0=a,9,9,9,9,保存,\n[FUN_STRING]\n1=左键\n");
    write(LayoutFile::Color, 0, "");
    write(LayoutFile::Advanced, 0, "");
    write(LayoutFile::Warning, 0, "");

    ASSERT_TRUE(LoadAllLayouts(layout, folder.path(), 1, recorder.hooks()));
    EXPECT_EQ(layout.mainSpots[5].label, "Five");
    EXPECT_EQ(layout.controlRects[0], (ControlRect{1, 1, 2, 2}));

    ASSERT_TRUE(LoadAllLayouts(layout, folder.path(), 0, recorder.hooks()));
    SkinLayout expected;
    expected.mainSpots[0] = {9, 9, 9, 9, "保存"};
    expected.functionNames[1] = "左键";
    EXPECT_EQ(layout, expected);
    EXPECT_TRUE(recorder.messages.empty());
}

// Main's entry is written before the colour file is looked for. Loading then stops with false, one
// message and one exit request.
TEST_F(LayoutFiles, MissingFileShowsOneMessageAndStopsLoading) {
    write(LayoutFile::Main, 1, "[BUTTONPOS]\n0=a,1,2,3,4,Save,\n");
    write(LayoutFile::Advanced, 1, "[BUTTONPOS]\n0=a,5,5,5,5,Import,\n[EDIT]\n3=e,1,1,1,1,,\n");
    write(LayoutFile::Warning, 1, "[BUTTONPOS]\n0=a,6,6,6,6,OK,\n");
    // The colour file is missing. What the loaders after it would have read
    // must stay as it was.
    const HotSpot before{7, 7, 7, 7, "before"};
    layout.colorSpots.fill(before);
    layout.advancedSpots.fill(before);
    layout.warningSpots.fill(before);
    layout.controlRects.fill({1, 2, 3, 4});
    SkinLayout expected = layout;
    expected.mainSpots[0] = {1, 2, 3, 4, "Save"};

    EXPECT_FALSE(LoadAllLayouts(layout, folder.path(), 1, recorder.hooks()));
    EXPECT_EQ(recorder.messages, std::vector<std::string>{std::string(kMissingFileMessage)});
    EXPECT_EQ(recorder.exits, 1);
    EXPECT_EQ(layout, expected);
}

// An empty folder makes each loader return false with one message and one exit request. No array
// changes, not even the loader's own, so a loader does not clear anything before finding its file.
TEST_F(LayoutFiles, EachLoaderReportsItsMissingFileWithoutChangingTheLayout) {
    using Loader = bool (*)(SkinLayout&, const std::filesystem::path&, std::uint8_t, const LayoutHooks&);
    for (Loader load : {&LoadMainLayout, &LoadColorLayout, &LoadAdvancedLayout, &LoadWarningLayout}) {
        Recorder r;
        SkinLayout l;
        l.mainSpots[0].label = l.colorSpots[0].label = l.advancedSpots[0].label = l.warningSpots[0].label =
            "kept";
        l.functionNames[1] = "kept";
        const SkinLayout before = l;
        EXPECT_FALSE(load(l, folder.path(), 0, r.hooks()));
        EXPECT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.exits, 1);
        EXPECT_EQ(l, before);
    }
}

// Each case makes a file that is present but unusable: 17 << 20 bytes (17 MiB), or a folder at the
// file's path. The one message must name the file and give the reason instead of the missing-file
// text. The load still fails with one exit request.
TEST_F(LayoutFiles, AFileThatIsThereButCannotBeReadIsSaidAsSuchNotAsMissing) {
    const auto file = LayoutFilePath(folder.path(), LayoutFile::Main, 1);
    const struct {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"17 MiB",
         [&] { std::filesystem::resize_file(folder.write(name(LayoutFile::Main, 1), ""), 17u << 20); },
         "too large"},
        {"a folder", [&] { std::filesystem::create_directories(file); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This clears whatever the previous case left at the path, so each make starts from
        // nothing there.
        std::filesystem::remove_all(file);
        c.make();
        Recorder r;
        SkinLayout l;
        const SkinLayout before = l;
        EXPECT_FALSE(LoadMainLayout(l, folder.path(), 1, r.hooks()));
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_NE(r.messages[0].find(c.says), std::string::npos) << r.messages[0];
        EXPECT_NE(r.messages[0].find(file.filename().string()), std::string::npos) << r.messages[0];
        EXPECT_EQ(r.exits, 1);
        EXPECT_EQ(l, before);
    }
}

// Any flag other than 0 picks the INI_EN folder and the _en name, as 2 and 255 show. The path is
// the skin folder followed by the name, whose leading slash joins them.
TEST(LayoutFileNames, FollowTheLanguageFlag) {
    struct Case {
        LayoutFile file;
        std::uint8_t language;
        std::string_view name;
    };
    const Case cases[] = {
        {LayoutFile::Main, 1, "/INI_EN/skin_main_en.ini"},
        {LayoutFile::Main, 0, "/INI_CN/skin_main.ini"},
        {LayoutFile::Color, 2, "/INI_EN/skin_color_en.ini"},
        {LayoutFile::Color, 0, "/INI_CN/skin_color.ini"},
        {LayoutFile::Advanced, 255, "/INI_EN/skin_advance_en.ini"},
        {LayoutFile::Advanced, 0, "/INI_CN/skin_advance.ini"},
        {LayoutFile::Warning, 1, "/INI_EN/LBWarning_en.ini"},
        {LayoutFile::Warning, 0, "/INI_CN/LBWarning.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutFileName(c.file, c.language), c.name);
        EXPECT_EQ(LayoutFilePath("/opt/tq580/skins", c.file, c.language).string(),
                  "/opt/tq580/skins" + std::string(c.name));
    }
}

// The folder is the given one plus skins, and a picture name with a space is kept as it stands.
// PicturesOfPage gives the advanced pictures for 1 and the colour ones for 2. Both 7 and -1 get
// the main pictures.
TEST(SkinFolder, IsTheProgramFolderPlusSkinsAndKeepsNamesAsTheyStand) {
    const auto skins = MakeSkinFolder("/opt/tq580");
    EXPECT_EQ(skins.string(), "/opt/tq580/skins");
    EXPECT_EQ(SkinFilePath(skins, skin_pictures::SubMenuNormal).string(),
              "/opt/tq580/skins/advanced menu_normal.jpg");
    EXPECT_EQ(SkinFilePath(skins, "main_mask.jpg").string(), "/opt/tq580/skins/main_mask.jpg");
    EXPECT_EQ(PicturesOfPage(1).over, skin_pictures::AdvancedOver);
    EXPECT_EQ(PicturesOfPage(2).down, skin_pictures::ColorDownPurple);
    EXPECT_EQ(PicturesOfPage(7).normal, skin_pictures::MainNormal);
    EXPECT_EQ(PicturesOfPage(-1).normal, skin_pictures::MainNormal);
}

TEST(SkinFolder, DensePictureNamesCarryTheScaleBeforeTheExtension) {
    const struct {
        std::string_view name;
        int scale;
        std::string_view dense;
    } cases[] = {
        {skin_pictures::MainNormal, 2, "/main_normal@2x.jpg"},
        {skin_pictures::SubMenuOver, 2, "/advanced menu_over@2x.jpg"},
        {"main_mask.jpg", 3, "main_mask@3x.jpg"},
        {"/no_extension", 2, "/no_extension@2x"},
        {"/dir.d/picture", 2, "/dir.d/picture@2x"}, // a dot in a folder is no extension
        {skin_pictures::MainNormal, 1, "/main_normal.jpg"},
        {skin_pictures::MainNormal, 0, "/main_normal.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaledPictureName(c.name, c.scale), c.dense) << c.name << " " << c.scale;
}

} // namespace
} // namespace tq580
