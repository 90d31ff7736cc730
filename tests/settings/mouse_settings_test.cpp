/*
 * Checks the rules of the mouse settings record. Each test fills a MouseSettings by hand or with
 * loadFactoryValues, calls one edit, look-up or repair function, and compares the resulting
 * fields. Return values of the edit functions are cast to void, so only their effect on the record
 * is tested. The cases pin down that some button keeps code 1 and the active DPI step stays
 * enabled. They also cover the bounds each setter or clampToValidRanges keeps and the fixed code
 * tables.
 */
#include "settings/mouse_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tq580 {
namespace {

// Later expectations rely on these values: factory buttons 3 to 7 are 15, 16, 5, 4, 13, and
// factory dpiSet steps 0, 2 and 3 are 4, 8 and 10.
MouseSettings Factory() {
    MouseSettings s;
    loadFactoryValues(s);
    return s;
}

// Copies buttonFunction into a std::array so a whole expected row compares in one EXPECT_EQ.
std::array<ButtonFunctionCode, ButtonCount> Buttons(const MouseSettings& s) {
    std::array<ButtonFunctionCode, ButtonCount> out{};
    for (std::size_t b = 0; b < ButtonCount; ++b)
        out[b] = s.buttonFunction[b];
    return out;
}

// Code 1 is the left click. When the only button holding it is reassigned, the code moves to the
// next button, overwriting whatever that held. On the last button the code stays and the
// assignment is dropped, since nothing wraps to button 0. While another button still has code 1,
// the assignment is plain.
TEST(LeftClickRule, KeepsOneButtonOnTheLeftClick) {
    struct Case {
        const char* what;
        std::array<ButtonFunctionCode, ButtonCount> before;
        std::size_t button;
        ButtonFunctionCode code;
        std::array<ButtonFunctionCode, ButtonCount> after;
    } cases[] = {
        {"button 3 loses the only left click: it moves to button 4",
         {2, 2, 2, 1, 2, 2, 2, 2},
         3,
         5,
         {2, 2, 2, 5, 1, 2, 2, 2}},
        {"button 7 loses the only left click: it stays",
         {2, 2, 2, 2, 2, 2, 2, 1},
         7,
         5,
         {2, 2, 2, 2, 2, 2, 2, 1}},
        {"a second left click changes nothing else",
         {1, 2, 3, 15, 16, 5, 4, 13},
         2,
         1,
         {1, 2, 1, 15, 16, 5, 4, 13}},
        {"another button still clicks", {1, 2, 3, 15, 16, 5, 4, 1}, 0, 41, {41, 2, 3, 15, 16, 5, 4, 1}},
        {"button 0 loses it to button 1", {1, 2, 3, 15, 16, 5, 4, 13}, 0, 21, {21, 1, 3, 15, 16, 5, 4, 13}},
        {"the next button is overwritten, whatever it held",
         {2, 2, 2, 2, 2, 1, 41, 2},
         5,
         2,
         {2, 2, 2, 2, 2, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MouseSettings s;
        for (std::size_t b = 0; b < ButtonCount; ++b)
            s.buttonFunction[b] = c.before[b];
        (void)assignButtonFunction(s, c.button, c.code);
        EXPECT_EQ(Buttons(s), c.after);
    }
}

// Index ButtonCount is one past the last button, so the record must keep its factory values.
TEST(LeftClickRule, ButtonOutsideRangeChangesNothing) {
    MouseSettings s = Factory();
    (void)assignButtonFunction(s, ButtonCount, 5);
    EXPECT_EQ(Buttons(s), factory::buttonFunction);
}

// Turning off the active step moves dpiLevel forward to the next enabled step, wrapping from 3 to
// 0. With {1,0,1,0} at level 2, step 3 is off, so the level becomes 0. The only enabled step
// cannot be turned off, and an inactive step just flips its flag.
TEST(DpiSteps, ToggleWalksForwardToAnEnabledStep) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> enabled;
        std::int32_t level;
        std::size_t step;
        std::array<std::uint8_t, 4> enabledAfter;
        std::int32_t levelAfter;
    } cases[] = {
        {"active step 2 off: 3 is off, wraps to 0", {1, 0, 1, 0}, 2, 2, {1, 0, 0, 0}, 0},
        {"active step 3 off: wraps to 0", {1, 1, 1, 1}, 3, 3, {1, 1, 1, 0}, 0},
        {"active step 1 off: next is 2", {1, 1, 1, 1}, 1, 1, {1, 0, 1, 1}, 2},
        {"the last enabled step stays enabled and active", {0, 1, 0, 0}, 1, 1, {0, 1, 0, 0}, 1},
        {"an inactive step only changes its flag", {1, 1, 1, 1}, 0, 2, {1, 1, 0, 1}, 0},
        {"a disabled step is enabled", {1, 0, 0, 0}, 0, 3, {1, 0, 0, 1}, 0},
        {"step outside 0-3 changes nothing", {1, 1, 0, 0}, 1, 4, {1, 1, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MouseSettings s;
        s.dpiSetEnabled = c.enabled;
        s.dpiLevel = c.level;
        (void)toggleDpiStep(s, c.step);
        EXPECT_EQ(s.dpiSetEnabled, c.enabledAfter);
        EXPECT_EQ(s.dpiLevel, c.levelAfter);
    }
}

TEST(DpiSteps, SelectOnlyEnabledSteps) {
    MouseSettings s;
    s.dpiSetEnabled = {1, 0, 1, 1};
    s.dpiLevel = 0;
    (void)selectDpiStep(s, 1);
    EXPECT_EQ(s.dpiLevel, 0);
    (void)selectDpiStep(s, 3);
    EXPECT_EQ(s.dpiLevel, 3);
    (void)selectDpiStep(s, 4);
    EXPECT_EQ(s.dpiLevel, 3);
}

TEST(FireTime, BoundsAndSlider) {
    MouseSettings s;
    s.fireTime = 300;
    (void)increaseFireTime(s);
    EXPECT_EQ(s.fireTime, 300);
    s.fireTime = 0;
    (void)decreaseFireTime(s);
    EXPECT_EQ(s.fireTime, 0);
    (void)increaseFireTime(s);
    EXPECT_EQ(s.fireTime, 1);
    s.fireTime = 120;
    (void)decreaseFireTime(s);
    EXPECT_EQ(s.fireTime, 119);

    // The rows fit offset * 300 / width rounded down, capped at 300. For example, 149 * 300 / 150
    // = 298, and offset 400 past a width of 150 gives the end.
    struct Slider {
        std::uint32_t offset, width;
        std::int32_t expected;
    } slider[] = {
        {0, 150, 0},
        {149, 150, 298},
        {150, 150, 300},
        {1, 150, 2},
        {75, 150, 150},
        {400, 150, 300},                 // beyond the slider: its end
        {0xFFFFFFFFu, 0xFFFFFFFFu, 300}, // no overflow in offset * 300
    };
    for (const auto& c : slider) {
        // Starting each row at -1, outside the range, proves the row wrote its value.
        s.fireTime = -1;
        (void)setFireTimeFromSlider(s, c.offset, c.width);
        EXPECT_EQ(s.fireTime, c.expected) << c.offset << "/" << c.width;
    }
    s.fireTime = 77;
    (void)setFireTimeFromSlider(s, 10, 0);
    EXPECT_EQ(s.fireTime, 77);
}

TEST(FireTime, WireUnitsOfEightMs) {
    // Units of 8 ms rounded down: 50 / 8 = 6 and 300 / 8 = 37. Inputs act as if limited to 0..300
    // first, so -20 gives 0 and 5000 gives 37 rather than 625.
    EXPECT_EQ(fireTimeWireUnits(50), 6);
    EXPECT_EQ(fireTimeWireUnits(300), 37);
    EXPECT_EQ(fireTimeWireUnits(7), 0);
    EXPECT_EQ(fireTimeWireUnits(-20), 0);
    EXPECT_EQ(fireTimeWireUnits(5000), 37);
}

TEST(CodeTables, DeviceFunctionCodes) {
    struct Case {
        ButtonFunctionCode code;
        DeviceFunctionCode expected;
    } cases[] = {{0, 0},  {1, 1},  {6, 6},  {7, 0},  {10, 0}, {11, 7}, {14, 10}, {17, 13},
                 {18, 0}, {21, 0}, {39, 0}, {52, 0}, {53, 0}, {-1, 0}, {1000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(deviceFunctionCode(c.code), c.expected) << c.code;
}

TEST(CodeTables, DpiCodesBothWays) {
    // Index -> code -> DPI, checked at the rows where the code sequence skips.
    struct Row {
        std::uint8_t index;
        DpiCode code;
        std::uint16_t dpi;
    } rows[] = {{0, 1, 200},   {4, 5, 1000},  {6, 7, 1600},  {7, 9, 2000},
                {8, 11, 2400}, {9, 13, 3200}, {11, 15, 4800}};
    for (const auto& r : rows) {
        EXPECT_EQ(dpiCodeOfIndex(r.index), r.code) << int(r.index);
        EXPECT_EQ(dpiValueOf(r.code), r.dpi) << int(r.code);
    }
    for (int unknown : {0, 8, 10, 12, 16, 255})
        EXPECT_EQ(dpiValueOf(static_cast<DpiCode>(unknown)), 200) << int(unknown);
    EXPECT_EQ(dpiCodeOfIndex(12), 15);
    EXPECT_EQ(dpiCodeOfIndex(255), 15);
}

TEST(CodeTables, HardwareIdsConsumerUsagesLightingAndSpeeds) {
    // Hardware ids are not in button order: 8 is button 3 and 6 is button 4, while ids 7 and 0
    // name no button.
    EXPECT_EQ(buttonOfHardwareId(1), 0u);
    EXPECT_EQ(buttonOfHardwareId(8), 3u);
    EXPECT_EQ(buttonOfHardwareId(6), 4u);
    EXPECT_EQ(buttonOfHardwareId(9), 7u);
    EXPECT_EQ(buttonOfHardwareId(7), std::nullopt);
    EXPECT_EQ(buttonOfHardwareId(0), std::nullopt);

    EXPECT_EQ(consumerUsageOf(21), 0x0223);
    EXPECT_EQ(consumerUsageOf(24), 0x00E9);
    EXPECT_EQ(consumerUsageOf(30), 0x0192);
    EXPECT_EQ(consumerUsageOf(20), std::nullopt);
    EXPECT_EQ(consumerUsageOf(31), std::nullopt);

    // Modes 0, 1 and 2 give 0, 3 and 6; modes 3, 4, 5 and 255 all give 7.
    const std::uint8_t lighting[] = {0, 3, 6, 7, 7, 7};
    for (std::uint8_t mode = 0; mode < 6; ++mode)
        EXPECT_EQ(lightingCodeOf(mode), lighting[mode]) << int(mode);
    EXPECT_EQ(lightingCodeOf(255), 7);

    // Pointer speed is 1 at step 0 and twice the step from 1 to 9, then stays 18; wheel lines are
    // step + 1, capped at 10.
    const int pointer[] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 18, 18};
    for (std::uint8_t step = 0; step < 12; ++step)
        EXPECT_EQ(pointerSpeedOf(step), pointer[step]) << int(step);
    EXPECT_EQ(pointerSpeedOf(255), 18);
    EXPECT_EQ(wheelLinesOf(2), 3);
    EXPECT_EQ(wheelLinesOf(9), 10);
    EXPECT_EQ(wheelLinesOf(200), 10);

    // Across codes -1 to 53, only 6, 15 and 16 report the DPI level, and only 14 cycles the USB
    // speed.
    for (ButtonFunctionCode c = -1; c <= 53; ++c) {
        EXPECT_EQ(codeReportsDpiLevel(c), c == 6 || c == 15 || c == 16) << c;
        EXPECT_EQ(codeCyclesUsbSpeed(c), c == 14) << c;
    }
}

TEST(Derived, EnableMaskAndReadOut) {
    MouseSettings s = Factory();
    // Bit i of the mask is set when step i is enabled, so {1,0,1,0} gives 0x05.
    EXPECT_EQ(dpiEnableMask(s), 0x0F);
    s.dpiSetEnabled = {1, 0, 1, 0};
    EXPECT_EQ(dpiEnableMask(s), 0x05);

    s.appliedDpiCode = {5, 7, 11, 14};
    s.dpiLevel = 2;
    // displayedDpi reads appliedDpiCode at dpiLevel: code 11 at level 2 is 2400. Level 9 falls
    // back to step 0, whose code 5 is 1000.
    EXPECT_EQ(displayedDpi(s), 2400);
    s.dpiLevel = 9; // a stray value never indexes past the table
    EXPECT_EQ(displayedDpi(s), 1000);
    s.dpiLevel = -1;
    EXPECT_EQ(activeDpiStep(s), 0u);
}

TEST(EditOperations, IgnoreValuesOutsideTheirRange) {
    // Each setter ignores values past its bound: index 11 and step 3 for dpiSet, 3 for the LED, 9
    // for both speeds and 1 for the wheel status.
    MouseSettings s = Factory();
    (void)setDpiSet(s, 1, 11);
    (void)setDpiSet(s, 1, 12);
    (void)setDpiSet(s, 4, 0);
    EXPECT_EQ(s.dpiSet, (std::array<std::uint8_t, 4>{4, 11, 8, 10}));
    (void)setLedStatus(s, 3);
    (void)setLedStatus(s, 4);
    EXPECT_EQ(s.ledStatus, 3);
    (void)setDpiSpeed(s, 9);
    (void)setDpiSpeed(s, 10);
    EXPECT_EQ(s.dpiSpeed, 9);
    (void)setWheelSpeed(s, 0);
    (void)setWheelSpeed(s, 10);
    EXPECT_EQ(s.wheelSpeed, 0);
    (void)setWheelStatus(s, 1);
    (void)setWheelStatus(s, 2);
    EXPECT_EQ(s.wheelStatus, 1);
}

TEST(EditOperations, MacroModeToggleAndFactoryValuesKeepIt) {
    MouseSettings s;
    (void)toggleMacroMode(s);
    EXPECT_EQ(s.macroMode, 1);
    s.dpiSet = {0, 0, 0, 0};
    s.fireTime = 0;
    // loadFactoryValues resets dpiSet, fireTime to 50 and usbSpeed to 2, but keeps macroMode. The
    // toggle takes both 1 and a stray 7 to 0.
    loadFactoryValues(s);
    EXPECT_EQ(s.macroMode, 1);
    EXPECT_EQ(s.dpiSet, factory::dpiSet);
    EXPECT_EQ(s.fireTime, 50);
    EXPECT_EQ(s.usbSpeed, 2);
    (void)toggleMacroMode(s);
    EXPECT_EQ(s.macroMode, 0);
    s.macroMode = 7;
    (void)toggleMacroMode(s);
    EXPECT_EQ(s.macroMode, 0);
}

TEST(PlayerUpdates, ReportedDpiLevelAndUsbSpeedCycle) {
    MouseSettings s;
    s.dpiLevel = 1;
    // Level 3 is stored, but 4 returns false and changes nothing. advanceUsbSpeed cycles 0 to 3,
    // so from 1 the walk reads 2, 3, 0, 1, and 200 restarts at 0.
    EXPECT_TRUE(storeReportedDpiLevel(s, 3));
    EXPECT_EQ(s.dpiLevel, 3);
    EXPECT_FALSE(storeReportedDpiLevel(s, 4));
    EXPECT_EQ(s.dpiLevel, 3);

    s.usbSpeed = 1;
    std::string walk;
    for (int i = 0; i < 4; ++i) {
        advanceUsbSpeed(s);
        walk += std::to_string(s.usbSpeed.load());
    }
    EXPECT_EQ(walk, "2301");
    s.usbSpeed = 200;
    advanceUsbSpeed(s);
    EXPECT_EQ(s.usbSpeed, 0);
}

TEST(Record, ClampKeepsEveryTableIndexInRange) {
    MouseSettings s = Factory();
    s.buttonFunction[0] = -3;
    s.buttonFunction[1] = 53;
    s.buttonFunction[2] = 52;
    s.dpiLevel = 7;
    s.dpiSet = {12, 255, 11, 0};
    s.dpiSetEnabled = {2, 0, 1, 255};
    s.wheelStatus = -1;
    s.macroMode = 5;
    s.ledStatus = 200;
    s.dpiSpeed = 44;
    s.wheelSpeed = 99;
    s.usbSpeed = 4;
    s.fireTime = 1000;
    // Button codes below 0 or above 52 become 0, and dpiLevel is limited to 0..3. dpiSet entries
    // are capped at 11, and nonzero enabled flags and macroMode become 1. wheelStatus -1 becomes
    // 1, ledStatus 200 and usbSpeed 4 become 3, and fireTime is limited to 0..300.
    clampToValidRanges(s);
    EXPECT_EQ(Buttons(s), (std::array<ButtonFunctionCode, ButtonCount>{0, 0, 52, 15, 16, 5, 4, 13}));
    EXPECT_EQ(s.dpiLevel, 3);
    EXPECT_EQ(s.dpiSet, (std::array<std::uint8_t, 4>{11, 11, 11, 0}));
    EXPECT_EQ(s.dpiSetEnabled, (std::array<std::uint8_t, 4>{1, 0, 1, 1}));
    EXPECT_EQ(s.wheelStatus, 1);
    EXPECT_EQ(s.macroMode, 1);
    EXPECT_EQ(s.ledStatus, 3);
    EXPECT_EQ(s.dpiSpeed, 44); // kept; the look-ups treat it as step 9
    EXPECT_EQ(s.wheelSpeed, 99);
    EXPECT_EQ(s.usbSpeed, 3);
    EXPECT_EQ(s.fireTime, 300);
    s.dpiLevel = -2;
    s.fireTime = -9;
    clampToValidRanges(s);
    EXPECT_EQ(s.dpiLevel, 0);
    EXPECT_EQ(s.fireTime, 0);
}

TEST(Record, EveryProfileKeepsALeftClickAndAnEnabledDpiStep) {
    struct Case {
        const char* what;
        std::array<ButtonFunctionCode, ButtonCount> buttons;
        std::array<std::uint8_t, 4> enabled;
        std::int32_t level;
        std::array<ButtonFunctionCode, ButtonCount> buttonsAfter;
        std::array<std::uint8_t, 4> enabledAfter;
        std::int32_t levelAfter;
    };
    const Case cases[] = {
        {"all zero (a section that is missing)", {}, {0, 0, 0, 0}, 0, {1}, {1, 0, 0, 0}, 0},
        {"no left click, every step off, step 2 active",
         {2, 3, 4, 5, 6, 2, 3, 4},
         {0, 0, 0, 0},
         2,
         {1, 3, 4, 5, 6, 2, 3, 4},
         {0, 0, 1, 0},
         2},
        {"the active step is off: the next enabled one takes over",
         {2, 1, 3, 15, 16, 5, 4, 13},
         {1, 0, 0, 1},
         1,
         {2, 1, 3, 15, 16, 5, 4, 13},
         {1, 0, 0, 1},
         3},
        {"a usable profile is left alone",
         {1, 2, 3, 15, 16, 5, 4, 13},
         {0, 1, 0, 0},
         1,
         {1, 2, 3, 15, 16, 5, 4, 13},
         {0, 1, 0, 0},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MouseSettings s;
        for (std::size_t b = 0; b < ButtonCount; ++b)
            s.buttonFunction[b] = c.buttons[b];
        s.dpiSetEnabled = c.enabled;
        s.dpiLevel = c.level;
        // With no left click, button 0 gets code 1. With every step off, the active step is
        // enabled. With the active step off, dpiLevel moves to the next enabled step, so level 1
        // becomes 3 with {1,0,0,1}.
        enforceProfileRules(s);
        EXPECT_EQ(Buttons(s), c.buttonsAfter);
        EXPECT_EQ(s.dpiSetEnabled, c.enabledAfter);
        EXPECT_EQ(s.dpiLevel, c.levelAfter);
    }
}

TEST(Record, CopiesEveryField) {
    MouseSettings s = Factory();
    s.macroMode = 1;
    s.currentProfile = 4;
    s.appliedDpiCode = {1, 2, 3, 4};
    s.appliedLedStatus = 2;
    s.reportsDpiLevel[3] = true;
    s.cyclesUsbSpeed[5] = true;
    // Copying carries every field, derived ones included. samePersistedFields compares only
    // persisted ones, so it notices a changed wheelSpeed but not a changed appliedLedStatus.
    MouseSettings copy(s);
    EXPECT_TRUE(samePersistedFields(copy, s));
    EXPECT_EQ(copy.currentProfile, 4);
    EXPECT_EQ(copy.appliedDpiCode, s.appliedDpiCode);
    EXPECT_EQ(copy.appliedLedStatus, 2);
    EXPECT_TRUE(copy.reportsDpiLevel[3]);
    EXPECT_TRUE(copy.cyclesUsbSpeed[5]);
    copy.wheelSpeed = 9;
    EXPECT_FALSE(samePersistedFields(copy, s));
    copy = s;
    EXPECT_TRUE(samePersistedFields(copy, s));
    copy.appliedLedStatus = 3; // derived fields are not compared
    EXPECT_TRUE(samePersistedFields(copy, s));
}

} // namespace
} // namespace tq580
