// Macros through the controller: the editor's operations and unsaved edits.
#include "tests/common/controller_fixture.h"

#include <gtest/gtest.h>

namespace tq580::test {
namespace {

// An edit not saved yet goes with its language when the other one is chosen
// and comes back with it; neither file changes, and the other language shows
// its own file.
TEST_F(ControllerTest, UnsavedMacroEditsSurviveALanguageSwitchAndBack) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    controller->macros().loadMacros();
    ASSERT_EQ(controller->language(), 1);
    const std::string englishFile = ReadAll(prog_ / "Macro_EN.dat");
    const std::string chineseFile = ReadAll(prog_ / "Macro_CN.dat");
    auto& macros = controller->macros();
    macros.addMacro("added in English");
    ASSERT_EQ(macros.store().userMacroCount, 2);
    const auto english = macros.store().userMacros;

    EXPECT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_EQ(macros.store().userMacros[0].name, "chinese");
    EXPECT_EQ(macros.store().userMacroCount, 1);
    macros.addMacro("中文新宏");

    EXPECT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_EQ(macros.store().userMacroCount, 2);
    EXPECT_EQ(macros.store().userMacros, english);
    EXPECT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_EQ(macros.store().userMacros[1].name, "中文新宏");
    EXPECT_EQ(ReadAll(prog_ / "Macro_EN.dat"), englishFile);
    EXPECT_EQ(ReadAll(prog_ / "Macro_CN.dat"), chineseFile);

    // Saved, an edit is the file's; the other language's is still kept.
    ASSERT_TRUE(macros.saveUserMacros());
    EXPECT_NE(ReadAll(prog_ / "Macro_CN.dat"), chineseFile);
    EXPECT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_EQ(macros.store().userMacros, english);
    EXPECT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_EQ(macros.store().userMacros[1].name, "中文新宏");
}

TEST_F(ControllerTest, MacroEditorOperationsWriteTheMacroFileOnlyWhenSaved) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    ASSERT_TRUE(controller->macros().loadMacros());
    controller->macros().refreshMacroList();
    const fs::path macroFile = prog_ / "Macro_EN.dat";
    const std::string stored = ReadAll(macroFile);
    const int heardBefore = heard_.macros;

    controller->macros().addMacro("copy");
    controller->macros().addMacro("paste");
    EXPECT_EQ(controller->macros().editor().macroList,
              (std::vector<std::string>{"english", "copy", "paste"}));
    controller->macros().addMacro("english"); // a name already there selects that macro
    EXPECT_EQ(controller->macros().store().userMacroCount, 3);
    EXPECT_EQ(controller->macros().editor().macroListSelection, 0);
    controller->macros().selectMacro(1);
    EXPECT_EQ(controller->macros().editor().macroNameText, "copy");
    controller->macros().deleteMacro();
    EXPECT_EQ(controller->macros().editor().macroList, (std::vector<std::string>{"english", "paste"}));
    EXPECT_GE(heard_.macros - heardBefore, 4);
    EXPECT_EQ(ReadAll(macroFile), stored) << "editing alone writes nothing";

    controller->macros().selectMacro(1);
    ASSERT_TRUE(controller->macros().saveMacroSettings("70000")); // corrected to 65535
    EXPECT_EQ(controller->macros().editor().loopCountText, "65535");
    MacroStore saved;
    ASSERT_EQ(LoadUserMacros(saved, macroFile, {}), 2);
    EXPECT_EQ(saved.userMacros[1].name, "paste");
    EXPECT_EQ(saved.userMacros[1].loopCount, 65535);

    // Export and import go through the file choices; a cancelled choice does nothing.
    const fs::path exported = dir_ / "mine.dat";
    prompts_.chooseNext(exported);
    ASSERT_TRUE(controller->macros().exportMacros().done());
    EXPECT_EQ(ReadAll(exported), ReadAll(macroFile));
    EXPECT_EQ(controller->macros().exportMacros().kind, Outcome::Kind::Cancelled);
    ASSERT_EQ(prompts_.choices.size(), 2u);
    EXPECT_EQ(prompts_.choices[0].kind, FileChoice::Kind::Save);
    EXPECT_EQ(prompts_.choices[0].defaultExtension, "dat");

    controller->macros().deleteMacro();
    controller->macros().deleteMacro();
    EXPECT_EQ(controller->macros().store().userMacroCount, 0);
    std::ofstream(dir_ / "empty.dat") << "[Something]\n";
    prompts_.chooseNext(dir_ / "empty.dat");
    EXPECT_EQ(controller->macros().importMacros().kind, Outcome::Kind::NoContent);
    prompts_.chooseNext(exported);
    ASSERT_TRUE(controller->macros().importMacros().done());
    EXPECT_EQ(controller->macros().editor().macroList, (std::vector<std::string>{"english", "paste"}));
    EXPECT_EQ(prompts_.choices.back().kind, FileChoice::Kind::Open);
    MacroStore onDisk;
    ASSERT_EQ(LoadUserMacros(onDisk, macroFile, {}), 2) << "an import does not write the user's file";
}

// The macro page marks user macros that differ from the macro file: an edit
// sets the mark, writing the file or reading it again clears it, and each
// language's mark follows its own file.
TEST_F(ControllerTest, UnsavedMacrosFollowEditsSavesAndTheLanguage) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    ASSERT_TRUE(controller->macros().loadMacros());
    auto& macros = controller->macros();
    macros.refreshMacroList();
    EXPECT_FALSE(macros.hasUnsavedMacros());
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<void()> clear;
    };
    const std::vector<Case> cases = {
        {"add, then save the settings", [&] { macros.addMacro("copy"); },
         [&] { ASSERT_TRUE(macros.saveMacroSettings("1")); }},
        {"loop, then write the file", [&] { macros.toggleLooping(); },
         [&] { ASSERT_TRUE(macros.saveUserMacros()); }},
        {"delete, then read the file again", [&] { macros.deleteMacro(); },
         [&] { macros.reloadUserMacros(); }},
        {"add, then the same language again", [&] { macros.addMacro("paste"); },
         [&] { ASSERT_TRUE(controller->profiles().switchLanguage(1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        EXPECT_TRUE(macros.hasUnsavedMacros());
        c.clear();
        EXPECT_FALSE(macros.hasUnsavedMacros());
    }
    // Saving the same macros again changes nothing; a loop count typed and
    // saved is a change until then.
    macros.selectMacro(0);
    ASSERT_TRUE(macros.saveMacroSettings("7"));
    EXPECT_FALSE(macros.hasUnsavedMacros());

    // Unsaved English edits go with English: Chinese shows its file, clean;
    // back in English the edits and their mark return.
    macros.addMacro("kept in English");
    ASSERT_TRUE(macros.hasUnsavedMacros());
    ASSERT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_FALSE(macros.hasUnsavedMacros());
    ASSERT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_TRUE(macros.hasUnsavedMacros());

    // An import fills memory only; the factory reset writes what it loads.
    ASSERT_TRUE(macros.saveUserMacros());
    MacroStore other;
    SetMacroName(other.userMacros[0], "imported");
    other.userMacroCount = 1;
    ASSERT_TRUE(SaveUserMacros(other, dir_ / "other.dat"));
    prompts_.chooseNext(dir_ / "other.dat");
    ASSERT_TRUE(macros.importMacros().done());
    EXPECT_TRUE(macros.hasUnsavedMacros());
    ASSERT_TRUE(SaveUserMacros(other, prog_ / "skins" / "INI_EN" / "defMacro.dat"));
    startServer();
    ASSERT_TRUE(controller->session().connect().done());
    ASSERT_TRUE(controller->profiles().resetAllProfiles().macrosReset);
    EXPECT_FALSE(macros.hasUnsavedMacros());
}

} // namespace
} // namespace tq580::test
