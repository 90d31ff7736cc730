// Profiles through the controller: select, save, revert, edits, import and
// export, reset, and the language switch.
#include "tests/common/controller_fixture.h"

#include <gtest/gtest.h>

namespace tq580::test {
namespace {

TEST_F(ControllerTest, SelectSaveRevertAndEditsReportWhatTheyDid) {
    startServer();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    // A value the key cannot take comes back as a refusal rather than changed; 100 is accepted for
    // FIRE_TIME while 301 is not.
    EXPECT_TRUE(controller->profiles().setSetting("FIRE_TIME", 100).changed);
    EXPECT_EQ(controller->profiles().setSetting("FIRE_TIME", 301).refusal, EditRefusal::OutOfRange);
    EXPECT_EQ(controller->profiles().setSetting("K1", 44).refusal, EditRefusal::NoSuchMacro);
    EXPECT_EQ(controller->profiles().setSetting("NOPE", 1).refusal, EditRefusal::UnknownKey);
    EXPECT_TRUE(controller->profiles().needsLeftClickWarning(0));
    // The scripted prompt will answer the next question with no. The reassignment of button 0 is
    // then declined, and exactly one question was asked, naming that button.
    prompts_.answerYes(false);
    EXPECT_FALSE(controller->profiles().confirmButtonReassignment(0));
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(prompts_.questions[0].button, 0u);
    // The start selected profile 2, so the save lands in Config2.
    EXPECT_TRUE(controller->profiles().saveCurrentProfile());
    EXPECT_EQ(Ini("Config2", "FIRE_TIME"), "100");
    EXPECT_TRUE(controller->profiles().edit(setUsbSpeed, 3).changed);
    // Revert goes back to what was last applied (usb speed 2, fire time 50), not to the
    // FIRE_TIME=100 saved just before.
    EXPECT_TRUE(controller->profiles().revertToApplied()); // back to what the start pushed
    EXPECT_EQ(controller->settings().usbSpeed.load(), 2);
    EXPECT_EQ(controller->settings().fireTime, 50);
    EXPECT_TRUE(controller->profiles().selectProfile(1));
    // Profile 6 is refused and selectProfile returns false.
    EXPECT_FALSE(controller->profiles().selectProfile(6));
    EXPECT_EQ(Ini("Init", "CurConfig"), "2"); // selection reaches the file with the next apply
}

TEST_F(ControllerTest, ImportAndExportGoThroughTheFileChoices) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    // No file was queued with chooseNext, so the open dialog is cancelled. It still counts as the
    // first recorded choice, which is why two choices exist after the export.
    EXPECT_EQ(controller->profiles().importSettings().kind, Outcome::Kind::Cancelled);
    const fs::path exported = dir_ / "mine.ini";
    prompts_.chooseNext(exported);
    ASSERT_TRUE(controller->profiles().exportSettings().done());
    ASSERT_EQ(prompts_.choices.size(), 2u);
    EXPECT_EQ(prompts_.choices[0].kind, FileChoice::Kind::Open);
    EXPECT_EQ(prompts_.choices[1].filterText, "All Files(*.ini)");
    EXPECT_EQ(prompts_.choices[1].defaultExtension, "ini");
    EXPECT_TRUE(prompts_.choices[1].confirmOverwrite);
    EXPECT_EQ(prompts_.choices[1].startFolder, prog_);
    // The export writes the current profile under Config7; K3=15 is the value the fixture's
    // profile holds.
    EXPECT_EQ(ini::GetProfileString(exported, "Config7", "K3", 8), "15");

    // A damaged export: no left click, every DPI step off. Imported, it keeps
    // a left click and a step the mouse can run at.
    std::ofstream(dir_ / "bad.ini")
        << "[Config7]\nK0=2\nK1=2\nK2=2\nK3=2\nK4=2\nK5=2\nK6=2\nK7=2\nDPI_LEVEL=2\n";
    prompts_.chooseNext(dir_ / "bad.ini");
    // The import repairs the damage: button 0 gets the left click back, and step 2, which
    // DPI_LEVEL=2 names, is enabled.
    ASSERT_TRUE(controller->profiles().importSettings().done());
    EXPECT_EQ(controller->settings().buttonFunction[0].load(), kLeftClickCode);
    EXPECT_EQ(controller->settings().dpiSetEnabled[2], 1);

    // Three control bytes give CannotRead, not NoContent.
    std::ofstream(dir_ / "binary.ini") << std::string("\0\1\2", 3);
    prompts_.chooseNext(dir_ / "binary.ini");
    EXPECT_EQ(controller->profiles().importSettings().kind, Outcome::Kind::CannotRead);
    // The choice is queued before the file exists; the file is written before importSettings opens
    // it. A section other than Config7 gives NoContent.
    prompts_.chooseNext(dir_ / "other.ini");
    std::ofstream(dir_ / "other.ini") << "[Something]\nK0=5\n";
    EXPECT_EQ(controller->profiles().importSettings().kind, Outcome::Kind::NoContent);
}

// The whole-program operations the commands and the bus call: what each
// refused or missed is said, and what was refused reached neither memory,
// the files nor the mouse.
TEST_F(ControllerTest, OperationsSayWhatFailedAndWhatTheyRefuseChangesNothing) {
    using Kind = Outcome::Kind;
    const fs::path config = prog_ / "config.ini";
    // Config7 is built from kProfile with FIRE_TIME=120 written after it, for the cases that
    // import settings.
    std::ofstream(dir_ / "exported.ini") << "[Config7]\n" << kProfile << "FIRE_TIME=120\n";
    MacroStore imported;
    SetMacroName(imported.userMacros[0], "imported");
    imported.userMacroCount = 1;
    // A one-macro store is saved as exported.dat, for the case that imports macros.
    ASSERT_TRUE(SaveUserMacros(imported, dir_ / "exported.dat"));
    struct Case {
        const char* name;
        bool mouse;           // the emulator serves
        const char* readOnly; // a file of the program folder that may not be written
        std::function<Outcome(Controller&)> run;
        Kind expected;
    };
    // Cases with mouse false run first; the loop below then starts the emulator and runs those
    // with mouse true.
    const std::vector<Case> cases = {
        {"apply without the mouse", false, nullptr,
         [](Controller& c) { return c.profiles().applyCurrentProfile(); }, Kind::NoBus},
        {"profile 3 without the mouse", false, nullptr,
         [](Controller& c) { return c.profiles().applyProfile(3); }, Kind::NoBus},
        {"set and apply without the mouse", false, nullptr,
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}}, AfterEdits::Apply);
         },
         Kind::NoBus},
        {"reset without the mouse", false, nullptr, [](Controller& c) { return c.profiles().factoryReset(); },
         Kind::NoBus},
        {"a refused key after a good one", false, nullptr,
         [](Controller& c) {
             // FIRE_TIME=120 alone is accepted, yet the whole batch is refused because of K0. The
             // memory check below proves the good edit did not stay either.
             return c.profiles().setSettings({{"FIRE_TIME", 120}, {"K0", 7}}, AfterEdits::Save);
         },
         Kind::Refused},
        {"the last left click given away", false, nullptr,
         [](Controller& c) {
             std::vector<SettingEdit> edits;
             for (const char* key : {"K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7"})
                 edits.push_back({key, 2}); // each passes the left click on, the last cannot
             return c.profiles().setSettings(edits, AfterEdits::Save);
         },
         Kind::Refused},
        {"no keys", false, nullptr,
         [](Controller& c) { return c.profiles().setSettings({}, AfterEdits::Save); }, Kind::Refused},
        {"set into a read-only config.ini", false, "config.ini",
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}}, AfterEdits::Save);
         },
         Kind::CannotWrite},
        {"import into a read-only config.ini", false, "config.ini",
         [&](Controller& c) {
             prompts_.chooseNext(dir_ / "exported.ini");
             return c.profiles().importSettings(AfterImport::Save);
         },
         Kind::CannotWrite},
        {"macros imported into a read-only macro file", false, "Macro_EN.dat",
         [&](Controller& c) {
             prompts_.chooseNext(dir_ / "exported.dat");
             return c.macros().importMacros(AfterImport::Save);
         },
         Kind::CannotWrite},
        {"profile 6", true, nullptr, [](Controller& c) { return c.profiles().applyProfile(6); },
         Kind::NoProfile},
        {"a refused key before an apply", true, nullptr,
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}, {"DPI_SET0", 12}}, AfterEdits::Apply);
         },
         Kind::Refused},
        {"apply into a read-only config.ini", true, "config.ini",
         [](Controller& c) { return c.profiles().applyCurrentProfile(); }, Kind::CannotWrite},
        {"set and apply into a read-only config.ini", true, "config.ini",
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}}, AfterEdits::Apply);
         },
         Kind::CannotWrite},
        {"reset into a read-only config.ini", true, "config.ini",
         [](Controller& c) { return c.profiles().factoryReset(); }, Kind::CannotWrite},
    };
    // Renders every setting as key=value lines, so that memory before and after a case compares as
    // one string.
    const auto inMemory = [](const Controller& c) {
        std::string text;
        for (const auto& kv : SettingsKeyValues(c.settings()))
            text += kv.key + "=" + kv.value + "\n";
        return text;
    };
    const std::string original = ReadAll(config);
    for (const bool mouse : {false, true}) {
        if (mouse) startServer();
        for (const Case& c : cases) {
            if (c.mouse != mouse) continue;
            SCOPED_TRACE(c.name);
            // The config is rewritten from the saved text before each case, so no case sees what
            // an earlier one did to it.
            std::ofstream(config, std::ios::trunc) << original;
            auto controller = make();
            ASSERT_TRUE(controller->session().startOneShot({.macros = true}).done());
            const std::string memory = inMemory(*controller);
            const std::string macros = ReadAll(prog_ / "Macro_EN.dat");
            // These are counts of what the emulator heard and the feature reports it got before
            // the run. They are read only when the emulator serves.
            const int heard = heard_.settings;
            const std::size_t reports = mouse ? featureReports().size() : 0;
            // With owner write taken away, the program's writes to that file fail. The permission
            // is given back below so the rewrite at the top of the next round can open config.ini.
            if (c.readOnly)
                fs::permissions(prog_ / c.readOnly, fs::perms::owner_read | fs::perms::group_read);

            const Outcome result = c.run(*controller);
            EXPECT_EQ(result.kind, c.expected);
            EXPECT_FALSE(result.message.empty());
            // Neither file changed in any case, including the CannotWrite ones.
            EXPECT_EQ(ReadAll(config), original);
            EXPECT_EQ(ReadAll(prog_ / "Macro_EN.dat"), macros);
            // A one-shot command looked for the mouse itself: the outcome says why it was not found.
            EXPECT_EQ(result.mouseMissing(), c.expected == Kind::NoBus);
            if (c.readOnly) {
                // A write failure names the full path of the file that could not be written.
                EXPECT_NE(result.message.find((prog_ / c.readOnly).string()), std::string::npos)
                    << result.message;
                fs::permissions(prog_ / c.readOnly, fs::perms::owner_read | fs::perms::owner_write);
            }
            // The memory, profile and emulator checks below apply only to the kinds other than
            // CannotWrite.
            if (c.expected == Kind::CannotWrite) continue;
            EXPECT_EQ(inMemory(*controller), memory);
            // The selection stays on profile 2, even after asking for profile 3 or 6.
            EXPECT_EQ(controller->currentProfile(), 2);
            EXPECT_EQ(heard_.settings, heard);
            if (mouse) {
                // No feature report went out to the mouse.
                EXPECT_EQ(featureReports().size(), reports);
            }
        }
    }
}

TEST_F(ControllerTest, ResetWithoutASelectedProfileSelectsProfileOne) {
    startServer();
    // An [Init] section with no CurConfig leaves no profile selected.
    std::ofstream(prog_ / "config.ini") << "[Init]\nVER_SEL=1\n";
    MacroStore defaults;
    SetMacroName(defaults.userMacros[0], "fire");
    defaults.userMacroCount = 1;
    // The reset takes its macros from this file; the first macro coming back as "fire" shows it
    // was read.
    ASSERT_TRUE(SaveUserMacros(defaults, prog_ / "skins" / "INI_EN" / "defMacro.dat"));
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    ASSERT_TRUE(controller->session().connect().done());
    const FactoryResetResult result = controller->profiles().resetAllProfiles();
    EXPECT_TRUE(result.macrosReset);
    // The reset sent 15 reports to the mouse.
    EXPECT_EQ(result.applied.reportsSent, 15);
    // The reset selects profile 1 and writes it.
    EXPECT_EQ(Ini("Init", "CurConfig"), "1");
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "fire");
    EXPECT_GT(heard_.macros, 0);
}

TEST_F(ControllerTest, LanguageSwitchWritesTheFlagAndReadsThatMacroFile) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    controller->macros().loadMacros();
    // Switching to 0 writes VER_SEL=0 and loads the macro file whose first macro is "chinese", and
    // the emulator hears language 0.
    EXPECT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_EQ(Ini("Init", "VER_SEL"), "0");
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "chinese");
    EXPECT_EQ(heard_.language, 0);
    fs::remove(prog_ / "Macro_EN.dat");
    // With Macro_EN.dat removed, the switch to 1 still returns true and shows kMissingFileMessage.
    EXPECT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_EQ(prompts_.messages.back(), kMissingFileMessage);
}

TEST_F(ControllerTest, EnglishChosenInChineseIsWhatTheNextStartComesUpIn) {
    std::string config = ReadAll(prog_ / "config.ini");
    // Replaces the 9 characters of VER_SEL=1, so the program starts in Chinese.
    config.replace(config.find("VER_SEL=1"), 9, "VER_SEL=0");
    std::ofstream(prog_ / "config.ini", std::ios::trunc) << config;
    {
        // The first controller lives in this scope and is destroyed before the restart. The second
        // one reads only what the first left in the files.
        auto controller = make();
        ASSERT_TRUE(controller->profiles().loadSettings().done());
        ASSERT_EQ(controller->language(), 0);
        controller->macros().loadMacros();
        ASSERT_EQ(controller->macros().store().userMacros[0].name, "chinese");
        EXPECT_TRUE(controller->profiles().switchLanguage(1));
        EXPECT_EQ(Ini("Init", "VER_SEL"), "1");
        EXPECT_EQ(controller->macros().store().userMacros[0].name, "english");
        EXPECT_EQ(heard_.language, 1);
    }
    auto restarted = make();
    ASSERT_TRUE(restarted->profiles().loadSettings().done());
    EXPECT_EQ(restarted->language(), 1);
    (void)restarted->macros().loadMacros();
    EXPECT_EQ(restarted->macros().store().userMacros[0].name, "english");
}

TEST_F(ControllerTest, SwitchingToTheCurrentLanguageRereadsTheMacroFile) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    controller->macros().loadMacros();
    ASSERT_EQ(controller->language(), 1);
    // An unsaved edit in memory, and a file changed behind the program's back.
    controller->macros().addMacro("unsaved"); // an unsaved edit in memory
    MacroStore onDisk;
    SetMacroName(onDisk.userMacros[0], "on disk");
    onDisk.userMacroCount = 1;
    ASSERT_TRUE(SaveUserMacros(onDisk, prog_ / "Macro_EN.dat"));
    const int macrosHeard = heard_.macros;
    // Switching to the language already in use still rereads the file, dropping the unsaved macro.
    // The emulator hears the macros again.
    EXPECT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "on disk");
    EXPECT_EQ(controller->macros().store().userMacroCount, 1) << "the unsaved macro is gone";
    EXPECT_GT(heard_.macros, macrosHeard);
    EXPECT_EQ(heard_.language, 1);
    EXPECT_EQ(Ini("Init", "VER_SEL"), "1");
}

// The window marks settings it has not saved: every edit and import sets the
// mark, every operation that makes memory and config.ini agree again clears
// it, and a refused edit leaves it as it was.
TEST_F(ControllerTest, UnsavedChangesFollowEditsAndWhatSavesOrReloads) {
    startServer();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    auto& profiles = controller->profiles();
    EXPECT_FALSE(profiles.hasUnsavedChanges()) << "as the start read and applied it";
    // Each call adds 10 to profile 2's fire time as read from the file, so every round makes a
    // real change whatever the earlier cases left.
    const auto edited = [&] {
        return profiles.setSetting("FIRE_TIME", profiles.readProfile(2).fireTime + 10);
    };
    std::string exported = std::string("[Config7]\n") + kProfile;
    // Replaces the 12 characters of FIRE_TIME=50 with 120, so the import differs from the saved
    // profile.
    exported.replace(exported.find("FIRE_TIME=50"), 12, "FIRE_TIME=120");
    std::ofstream(dir_ / "exported.ini") << exported;
    MacroStore defaults;
    SetMacroName(defaults.userMacros[0], "fire");
    defaults.userMacroCount = 1;
    // These are default macros for the factory reset case.
    ASSERT_TRUE(SaveUserMacros(defaults, prog_ / "skins" / "INI_EN" / "defMacro.dat"));
    struct Case {
        const char* name;
        std::function<void()> clear;
    };
    const std::vector<Case> cases = {
        {"save", [&] { ASSERT_TRUE(profiles.saveCurrentProfile()); }},
        {"apply", [&] { ASSERT_TRUE(profiles.applyCurrentProfile().done()); }},
        {"select a profile", [&] { ASSERT_TRUE(profiles.selectProfile(1)); }},
        {"revert before hiding", [&] { ASSERT_TRUE(profiles.revertToApplied()); }},
        {"reload the file", [&] { ASSERT_TRUE(profiles.loadSettings().done()); }},
        {"factory reset", [&] { ASSERT_TRUE(profiles.factoryReset().done()); }},
    };
    // Each round sets the mark with an edit, shows that a refused 301 keeps it, then clears it
    // with one operation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(edited().changed);
        EXPECT_TRUE(profiles.hasUnsavedChanges());
        EXPECT_TRUE(profiles.setSetting("FIRE_TIME", 301).refused()) << "refused, the mark stays";
        EXPECT_TRUE(profiles.hasUnsavedChanges());
        c.clear();
        EXPECT_FALSE(profiles.hasUnsavedChanges());
    }
    prompts_.chooseNext(dir_ / "exported.ini");
    ASSERT_TRUE(profiles.importSettings().done());
    EXPECT_TRUE(profiles.hasUnsavedChanges()) << "imported, not saved";
    // Set back by hand to what the file holds: nothing is left to save.
    ASSERT_TRUE(profiles.selectProfile(2));
    const std::int32_t saved = controller->settings().fireTime;
    ASSERT_TRUE(edited().changed);
    // The edit back to the saved value still counts as changed, but memory equals the file again,
    // so the mark clears.
    ASSERT_TRUE(profiles.setSetting("FIRE_TIME", saved).changed);
    EXPECT_FALSE(profiles.hasUnsavedChanges());
    controller->session().releaseMouse();
}

} // namespace
} // namespace tq580::test
