/*
 * Tests for ApplySettings and ReleaseMouse against a fake mouse bus and a recording desktop. Both
 * append to one shared call log, so reports, desktop gets and sets, and repaints can be checked as
 * a single ordered sequence. Each test starts from factory values for profile 2 with macroMode 0.
 * It calls connect() to discover the fake mouse, changes some fields and applies. It then checks
 * the reports sent, the derived fields written back into the settings, the contents of config.ini
 * and the desktop values. Reports from repeated applies in one test accumulate, so cases index
 * from the report count taken before their apply.
 */
#include "settings/apply.h"

#include "ini/profile_strings.h"
#include "settings/settings_file.h"
#include "tests/apply/fakes.h"
#include "tests/common/counting_file_store.h"
#include "tests/common/factory_wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tq580 {
namespace {

using test::Bytes;

// The first `count` bytes of a report as hex.
std::string Lead(const Bytes& bytes, std::size_t count) {
    // The count is clamped to the report's size, so first() never asks for more bytes than exist.
    // Lead(r, 4) on an 8-byte report gives its first four bytes, e.g. "07 10 03 0A".
    return test::Hex(std::span(bytes).first(std::min(count, bytes.size())));
}

class ApplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loadFactoryValues(settings);
        settings.macroMode = 0;
        settings.currentProfile = 2;
    }

    // Discovers the fake mouse; `writeOpenFails` leaves the write handle invalid.
    void connect(bool writeOpenFails = false) {
        // The log is shared with the bus, so every report it receives lands in the same event list
        // as the desktop calls. Tests that never call connect() leave `link` undiscovered.
        bus = std::make_unique<test::FakeMouseBus>(log, writeOpenFails);
        DiscoverMouse(link, *bus, kMouseVendorId, kMouseProductId);
    }

    ApplyResult apply() {
        // The repaint callback logs "repaint", so order tests can see where the repaint falls
        // among the reports and the desktop calls.
        return ApplySettings(file, settings, link, report, desktop, [this] { log->add("repaint"); });
    }

    std::vector<Bytes> reports() {
        // Taken under the log's mutex because reports can also arrive from a macro thread; see the
        // macro test below.
        std::lock_guard lock(log->mutex);
        return log->reports;
    }
    // Desktop calls and repaints, without the reports.
    std::vector<std::string> desktopCalls() {
        std::vector<std::string> calls;
        for (const auto& e : log->events)
            if (e != "report") calls.push_back(e);
        return calls;
    }

    test::TempFolder folder;
    std::filesystem::path file = folder.path() / "config.ini";
    std::shared_ptr<test::CallLog> log = std::make_shared<test::CallLog>();
    std::unique_ptr<test::FakeMouseBus> bus;
    test::RecordingDesktop desktop{log, 7, 5};
    MouseSettings settings;
    DeviceLink link;
    FeatureReport report;
};

TEST_F(ApplyTest, FactorySettingsSendFifteenReportsInOrder) {
    connect();
    ApplyResult result = apply();

    // Prefixes trims each sent report to the length of its expected counterpart, so the comparison
    // looks only at the leading bytes, while the loop below checks the full 8-byte length.
    EXPECT_EQ(test::Prefixes(test::Hex(reports()), test::kFactoryApplyReports),
              test::Hex(test::kFactoryApplyReports));
    EXPECT_EQ(result.reportsSent, 15);
    EXPECT_TRUE(result.fileSaved);
    for (const Bytes& sent : reports())
        EXPECT_EQ(sent.size(), 8u) << "the feature collection's length";
}

TEST_F(ApplyTest, FactorySettingsSetDerivedFields) {
    connect();
    (void)apply();

    for (std::size_t b = 0; b < ButtonCount; ++b) {
        // With factory button codes, only buttons 3 and 4 set the DPI-level flag, and no button
        // cycles the USB speed.
        EXPECT_EQ(settings.reportsDpiLevel[b].load(), b == 3 || b == 4) << "button " << b;
        EXPECT_FALSE(settings.cyclesUsbSpeed[b].load()) << "button " << b;
    }
    EXPECT_EQ(settings.appliedDpiCode, (std::array<DpiCode, 4>{5, 7, 11, 14}));
    EXPECT_EQ(settings.appliedLedStatus.load(), 0);
}

TEST_F(ApplyTest, StepsRunInOrderWithRepaintBetweenLightingAndDesktop) {
    connect();
    (void)apply();

    // 14 reports, repaint, the desktop (get before each set), the fire time.
    std::vector<std::string> expected(14, "report");
    for (const char* e : {"repaint", "speed?", "speed=10", "lines?", "lines=3", "report"})
        expected.push_back(e);
    EXPECT_EQ(log->events, expected);
}

// The player's reports go out on their own thread whenever a macro needs
// them: one sent while an apply is half-way (here from its repaint, between
// the 14th and 15th report) waits until the apply's last report went out.
TEST_F(ApplyTest, AMacroReportSentDuringAnApplyWaitsUntilItsLastReport) {
    // The repaint callback runs between the 14th and 15th report. It starts a macro send and waits
    // up to 200 ms. If the send were not held back, its report would land at index 14; the test
    // requires it at index 15, after the fire-time report.
    connect();
    std::thread macro;
    std::atomic<bool> sent{false};
    const auto apply = ApplySettings(file, settings, link, report, desktop, [&] {
        macro = std::thread([&] {
            SendInputEvent(report, link, 4, kPress);
            sent = true;
        });
        // Long enough for a send that is not held back to land here.
        for (int i = 0; i < 200 && !sent; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    macro.join();
    EXPECT_EQ(apply.reportsSent, 15);
    const auto sentReports = reports();
    // 16 reports: 15 from the apply plus the macro's key press.
    ASSERT_EQ(sentReports.size(), 16u);
    EXPECT_EQ(test::Hex(sentReports.front()).substr(0, 5), "07 10");
    EXPECT_EQ(Lead(sentReports[14], 2), "07 12") << "the apply's last report, the fire time";
    EXPECT_EQ(Lead(sentReports[15], 3), "07 15 04") << "the macro's key after it";
}

TEST_F(ApplyTest, WritesCurrentProfileAndSnapshotEqualToProfileSection) {
    settings.buttonFunction[5] = 24;
    settings.fireTime = 120;
    connect();
    (void)apply();

    // The apply writes CurConfig=2 and the same persisted fields to two sections: section 6, read
    // back as the snapshot, and the current profile's section 2.
    EXPECT_EQ(ini::GetProfileString(file, "Init", "CurConfig", 5), "2");
    MouseSettings snapshot;
    MouseSettings profile;
    LoadSettings(file, snapshot, 6, false, 0);
    LoadSettings(file, profile, 2, false, 0);
    EXPECT_TRUE(samePersistedFields(snapshot, settings));
    EXPECT_TRUE(samePersistedFields(profile, settings));
    EXPECT_EQ(ini::GetProfileString(file, "Config2", "K5", 5), "24");
}

TEST_F(ApplyTest, ButtonCodesGiveFlagsAndDeviceCodes) {
    struct Case {
        ButtonFunctionCode code;
        bool reportsDpi;
        bool cyclesUsb;
        const char* wire; // SetButtonFunction of button 2 (hardware id 3)
    };
    // Code 14 cycles the USB speed and goes out as 0A, while codes 6 and 16 set the DPI flag.
    // Codes 24 and 45 both reach the mouse as 00. Button 2's report is the third one of each apply
    // (index before + 2).
    const Case cases[] = {
        {14, false, true, "07 10 03 0A"},  {6, true, false, "07 10 03 06"},
        {16, true, false, "07 10 03 0C"},  {17, false, false, "07 10 03 0D"},
        {24, false, false, "07 10 03 00"}, {45, false, false, "07 10 03 00"},
    };
    connect();
    for (const Case& c : cases) {
        settings.buttonFunction[2] = c.code;
        std::size_t before = reports().size();
        (void)apply();
        EXPECT_EQ(Lead(reports().at(before + 2), 4), c.wire) << "code " << c.code;
        EXPECT_EQ(settings.reportsDpiLevel[2].load(), c.reportsDpi) << "code " << c.code;
        EXPECT_EQ(settings.cyclesUsbSpeed[2].load(), c.cyclesUsb) << "code " << c.code;
    }
}

TEST_F(ApplyTest, OtherSettingsReachTheWire) {
    struct Case {
        std::int32_t dpiLevel;
        std::array<std::uint8_t, 4> enabled;
        std::array<std::uint8_t, 4> dpiSet;
        std::int32_t wheelStatus;
        std::uint8_t ledStatus;
        std::int32_t fireTime;
        std::vector<std::string> wire; // reports 8-14
        std::array<DpiCode, 4> appliedDpiCode;
    };
    // The fire-time byte is the time in units of 8 ms with the remainder dropped. For example, 300
    // gives 0x25 (37) and 7 gives 00. appliedDpiCode records the device code each dpiSet entry was
    // sent as.
    const Case cases[] = {
        {1,
         {1, 1, 1, 1},
         {4, 6, 8, 10},
         0,
         2,
         300,
         {"07 11 00 00", "07 09 41 58 0F", "07 09 41 79 0F", "07 09 41 BA 0F", "07 09 41 EB 0F",
          "07 13 7F 16", "07 12 00 25 00 00 00 00"},
         {5, 7, 11, 14}},
        {3,
         {1, 0, 1, 1},
         {0, 11, 3, 7},
         1,
         3,
         7,
         {"07 11 01 00", "07 09 43 18 0D", "07 09 43 F9 0D", "07 09 43 4A 0D", "07 09 43 9B 0D",
          "07 13 7F 17", "07 12 00 00 00 00 00 00"},
         {1, 15, 4, 9}},
    };
    connect();
    for (const Case& c : cases) {
        settings.dpiLevel = c.dpiLevel;
        settings.dpiSetEnabled = c.enabled;
        settings.dpiSet = c.dpiSet;
        settings.wheelStatus = c.wheelStatus;
        settings.ledStatus = c.ledStatus;
        settings.fireTime = c.fireTime;
        std::size_t before = reports().size();
        (void)apply();
        const std::vector<Bytes> all = reports();
        // Skips this apply's first 8 reports (the button functions), leaving reports 8-14.
        std::vector<Bytes> sent(all.begin() + static_cast<std::ptrdiff_t>(before + 8), all.end());
        EXPECT_EQ(test::Prefixes(test::Hex(sent), c.wire), c.wire);
        EXPECT_EQ(settings.appliedDpiCode, c.appliedDpiCode);
        EXPECT_EQ(settings.appliedLedStatus.load(), c.ledStatus);
    }
}

TEST_F(ApplyTest, DesktopValuesFollowSpeedSteps) {
    struct Case {
        std::uint8_t dpiSpeed;
        std::uint8_t wheelSpeed;
        int pointerSpeed;
        int wheelLines;
    };
    // dpiSpeed steps 0, 5 and 9 give pointer speeds 1, 10 and 18. 200 is held at the step-9
    // result, and the same happens for wheel lines.
    const Case cases[] = {{9, 9, 18, 10}, {0, 0, 1, 1}, {5, 2, 10, 3}, {200, 200, 18, 10}};
    connect();
    for (const Case& c : cases) {
        settings.dpiSpeed = c.dpiSpeed;
        settings.wheelSpeed = c.wheelSpeed;
        (void)apply();
        EXPECT_EQ(desktop.speed, c.pointerSpeed) << "dpiSpeed " << int(c.dpiSpeed);
        EXPECT_EQ(desktop.lines, c.wheelLines) << "wheelSpeed " << int(c.wheelSpeed);
    }
}

TEST_F(ApplyTest, DesktopSettingWithoutGetIsNeverSet) {
    struct Case {
        std::optional<int> speed;
        std::optional<int> lines;
        std::vector<std::string> calls;
    };
    // When a get returns nothing, only that value's set is skipped; the other desktop value is
    // still read and set.
    const Case cases[] = {
        {std::nullopt, 4, {"repaint", "speed?", "lines?", "lines=3"}},
        {12, std::nullopt, {"repaint", "speed?", "speed=10", "lines?"}},
        {std::nullopt, std::nullopt, {"repaint", "speed?", "lines?"}},
    };
    connect();
    for (const Case& c : cases) {
        // Cleared per case so each case sees only its own apply's calls.
        log->events.clear();
        desktop.speed = c.speed;
        desktop.lines = c.lines;
        (void)apply();
        EXPECT_EQ(desktopCalls(), c.calls);
    }
}

TEST_F(ApplyTest, WithoutOpenWriteHandleFileFlagsAndDesktopAreStillWritten) {
    // Never discovered (no handle), and discovered with a failed write open.
    for (bool discovered : {false, true}) {
        SCOPED_TRACE(discovered ? "write open failed" : "never discovered");
        test::TempFolder otherFolder;
        // A fresh folder per pass, so each pass reads back only its own writes.
        file = otherFolder.path() / "config.ini";
        if (discovered) connect(/*writeOpenFails=*/true);
        desktop.speed = 7;
        desktop.lines = 5;
        settings.dpiSpeed = 9;

        ApplyResult result = apply();

        EXPECT_TRUE(reports().empty());
        EXPECT_EQ(result.reportsSent, 0);
        EXPECT_TRUE(result.fileSaved);
        EXPECT_EQ(ini::GetProfileString(file, "Init", "CurConfig", 5), "2");
        // 15 is factory button 3's code, written to the snapshot section.
        EXPECT_EQ(ini::GetProfileString(file, "Config6", "K3", 5), "15");
        EXPECT_EQ(ini::GetProfileString(file, "Config2", "DPI_SPEED", 5), "9");
        EXPECT_TRUE(settings.reportsDpiLevel[3].load());
        EXPECT_EQ(desktop.speed, 18);
        EXPECT_EQ(desktop.lines, 3);
    }
}

TEST_F(ApplyTest, UnwritableSettingsFileIsReported) {
    // The parent folder does not exist, so saving fails and the message must name that folder; the
    // 15 reports are sent regardless.
    file = folder.path() / "no-such-folder" / "config.ini";
    connect();
    ApplyResult result = apply();
    EXPECT_FALSE(result.fileSaved);
    EXPECT_NE(result.fileSaved.message.find(file.parent_path().string()), std::string::npos)
        << result.fileSaved.message;
    EXPECT_EQ(result.reportsSent, 15);
}

TEST_F(ApplyTest, OneApplyIsOneRewriteOfTheSettingsFile) {
    connect();
    // Profile 4 is saved with the factory fire time (50) before the counting store is installed.
    // So only the apply's rewrites are counted, and that section must come through unchanged.
    ASSERT_TRUE(SaveSettings(file, settings, 4)); // another profile, left alone
    test::CountingFileStore store;
    settings.fireTime = 120;
    ApplyResult result = apply();
    EXPECT_TRUE(result.fileSaved);
    EXPECT_EQ(store.rewrites("config.ini"), 1);
    EXPECT_EQ(store.durableRewrites("config.ini"), 1);
    EXPECT_EQ(ini::GetProfileString(file, "Init", "CurConfig", 5), "2");
    EXPECT_EQ(ini::GetProfileString(file, "Config6", "FIRE_TIME", 5), "120");
    EXPECT_EQ(ini::GetProfileString(file, "Config2", "FIRE_TIME", 5), "120");
    EXPECT_EQ(ini::GetProfileString(file, "Config4", "FIRE_TIME", 5), "50");

    // Applying the same settings again (every start does) sends them but
    // leaves the file as it is: no rewrite, no wait for the disk.
    const auto before = test::ReadAll(file);
    // The second apply is identical, so the reports go out but the file is neither rewritten nor
    // changed.
    result = apply();
    EXPECT_TRUE(result.fileSaved);
    EXPECT_EQ(result.reportsSent, 15);
    EXPECT_EQ(store.rewrites("config.ini"), 1);
    EXPECT_EQ(test::ReadAll(file), before);
}

TEST_F(ApplyTest, ReleaseSendsHostExitAndRestoresSpeedOnly) {
    connect();
    settings.dpiSpeed = 9;
    settings.wheelSpeed = 6;
    (void)apply();
    log->events.clear();

    // Release sends one 16th report, 07 20 00 00, and only reads and sets the pointer speed; wheel
    // lines keep the value the apply set.
    EXPECT_TRUE(ReleaseMouse(link, report, desktop));

    EXPECT_EQ(Lead(reports().back(), 4), "07 20 00 00");
    EXPECT_EQ(reports().size(), 16u);
    EXPECT_EQ(desktopCalls(), (std::vector<std::string>{"speed?", "speed=10"}));
    EXPECT_EQ(desktop.speed, 10);
    EXPECT_EQ(desktop.lines, 7);
}

TEST_F(ApplyTest, ReleaseWithoutWriteHandleOrDesktopSpeed) {
    connect(/*writeOpenFails=*/true);
    desktop.speed.reset();
    // With no write handle, release returns false and sends nothing; the speed get returns
    // nothing, so no set follows.
    EXPECT_FALSE(ReleaseMouse(link, report, desktop));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(desktopCalls(), (std::vector<std::string>{"speed?"}));
}

} // namespace
} // namespace tq580
