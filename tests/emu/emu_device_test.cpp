/*
 * Drives the emulated mouse's state functions directly, with no bus. HandleFeatureReport,
 * PressButton and ReleaseButton each take an EmuDeviceState, change it in place and return an
 * outcome. They also return any input report and any host events they produce. Each test starts
 * from FactoryDeviceState and usually compares whole states, so an unexpected side effect fails
 * it. Plug and Unplug gate every request, and the log and StateJson formatters are checked line by
 * line.
 */
#include "device/report_descriptor.h"
#include "model/report_descriptor.h"
#include "tools/emu/emu_device.h"
#include "tools/emu/emu_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tq580::emu {

// Lets gtest print HostEvent values in failure messages. It lives in the type's namespace so
// argument-dependent lookup finds it.
void PrintTo(const HostEvent& e, std::ostream* os) {
    *os << "{kind " << static_cast<int>(e.kind) << ", value " << e.value << "}";
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = HostEvent::Kind;

// Hardware id of the program's button 3, which the tests rebind as they need.
constexpr std::uint8_t kButton3 = 8;

// An empty expectedChange means the state must still equal the factory state afterwards.
struct FeatureCase {
    const char* name;
    Bytes report;
    Outcome outcome;
    std::function<void(EmuDeviceState&)> expectedChange; // applied to the factory state
};

// The emulator gives the program what a real node with the mouse's report
// descriptor gives: the same collections, report lengths and input report ID.
TEST(EmuDeviceFeature, DeclaresWhatTheMouseDescriptorDescribes) {
    std::string error;
    const auto parsed = ParseReportDescriptor(kMouseReportDescriptor, &error);
    ASSERT_TRUE(parsed) << error;
    ASSERT_EQ(parsed->collections.size(), 2u);
    const DescriptorCollection& input = parsed->collections[0];
    const DescriptorCollection& feature = parsed->collections[1];
    EXPECT_EQ(input.usagePage, kInputUsagePage);
    EXPECT_EQ(input.usage, kVendorUsage);
    EXPECT_EQ(input.inputReportLength, kInputReportLength);
    EXPECT_EQ(input.inputReportIds, (std::vector<std::uint8_t>{kInputReportId}));
    EXPECT_EQ(input.featureReportLength + input.outputReportLength, 0);
    EXPECT_EQ(feature.usagePage, kFeatureUsagePage);
    EXPECT_EQ(feature.usage, kVendorUsage);
    EXPECT_EQ(feature.featureReportLength, kFeatureReportLength);
    EXPECT_EQ(feature.inputReportLength + feature.outputReportLength, 0);

    EmuDeviceState state = FactoryDeviceState();
    // A report exactly kFeatureReportLength long, ID byte included, is taken. One byte more is
    // refused.
    std::vector<std::uint8_t> longest(kFeatureReportLength, 0);
    longest[0] = kFeatureReportId;
    EXPECT_EQ(HandleFeatureReport(state, longest).outcome, Outcome::Accepted);
    longest.push_back(0);
    EXPECT_EQ(HandleFeatureReport(state, longest).outcome, Outcome::Refused);
}

// DPI reports: byte 2 is 0x40 plus the active step, and byte 3 has the code in its high nibble and
// 8 plus the step index in its low one. For example, 0xBA sets code 11 on step 2. A low nibble
// outside 8-11 drops the whole report, while a bad byte 2 only skips the active step.
TEST(EmuDeviceFeature, ReportsChangeExactlyTheirState) {
    const std::vector<FeatureCase> cases = {
        {"dpi step 2 code 11, level 1, all on",
         {7, 0x09, 0x41, 0xBA, 0x0F},
         Outcome::Accepted,
         [](EmuDeviceState& s) {
             s.dpiCode[2] = 11;
             s.dpiStep = 1;
         }},
        {"dpi step 0 code 5, level 2, steps 0 and 2",
         {7, 0x09, 0x42, 0x58, 0x05},
         Outcome::Accepted,
         [](EmuDeviceState& s) {
             s.dpiStep = 2;
             s.dpiEnableMask = 0x05;
         }},
        {"dpi report with step nibble outside 8-11", {7, 0x09, 0x40, 0x93, 0x0F}, Outcome::Accepted, {}},
        {"dpi report with active byte outside 0x40-0x43",
         {7, 0x09, 0x47, 0x59, 0x0F},
         Outcome::Accepted,
         [](EmuDeviceState& s) { s.dpiCode[1] = 5; }},
        {"button function of button 3 to host",
         {7, 0x10, kButton3, 0x00},
         Outcome::Accepted,
         [](EmuDeviceState& s) { s.buttonFunction[kButton3] = 0; }},
        {"button function for an id no button has", {7, 0x10, 0x07, 0x05}, Outcome::Accepted, {}},
        {"wheel status",
         {7, 0x11, 0x01, 0x00},
         Outcome::Accepted,
         [](EmuDeviceState& s) { s.wheelStatus = 1; }},
        {"fire time 300 ms",
         {7, 0x12, 0x00, 0x25, 0x00, 0x00, 0x00, 0x00},
         Outcome::Accepted,
         [](EmuDeviceState& s) { s.fireTimeUnits = 37; }},
        {"fire time high byte",
         {7, 0x12, 0x01, 0x02},
         Outcome::Accepted,
         [](EmuDeviceState& s) { s.fireTimeUnits = 0x0102; }},
        {"lighting mode 2",
         {7, 0x13, 0x7F, 0x16},
         Outcome::Accepted,
         [](EmuDeviceState& s) { s.lightingCode = 6; }},
        {"lighting without its marker byte", {7, 0x13, 0x00, 0x16}, Outcome::Accepted, {}},
        {"host exit",
         {7, 0x20, 0x00, 0x00},
         Outcome::Accepted,
         [](EmuDeviceState& s) { s.hostPresent = false; }},
        {"short report reads as zero padded",
         {7, 0x11, 0x01},
         Outcome::Accepted,
         [](EmuDeviceState& s) { s.wheelStatus = 1; }},
        {"unknown command is taken and ignored", {7, 0x55, 1, 2, 3}, Outcome::Accepted, {}},
        {"other report id", {6, 0x11, 0x01, 0x00}, Outcome::Refused, {}},
        {"longer than declared", {7, 0x11, 1, 0, 0, 0, 0, 0, 0}, Outcome::Refused, {}},
        {"no command byte", {7}, Outcome::Refused, {}},
        {"empty", {}, Outcome::Refused, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmuDeviceState expected = FactoryDeviceState();
        if (c.expectedChange) c.expectedChange(expected);
        EmuDeviceState state = FactoryDeviceState();
        const auto result = HandleFeatureReport(state, c.report);
        EXPECT_EQ(result.outcome, c.outcome);
        // Feature reports of these commands never produce host events.
        EXPECT_TRUE(result.host.empty());
        // Comparing whole states catches a report that changes more than its own field.
        EXPECT_EQ(state, expected);
    }
}

TEST(EmuDeviceFeature, FactoryStateIsTheFactoryProfile) {
    const EmuDeviceState s = FactoryDeviceState();
    // Buttons 0-7 by hardware id 1, 2, 3, 8, 6, 5, 4, 9 with codes 1, 2, 3, 15, 16, 5, 4, 13.
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> idToFunction = {
        {1, 1}, {2, 2}, {3, 3}, {8, DpiUp}, {6, DpiDown}, {5, 5}, {4, 4}, {9, 9}};
    for (const auto& [id, function] : idToFunction)
        EXPECT_EQ(s.buttonFunction[id], function) << int(id);
    EXPECT_EQ(s.dpiCode, (std::array<std::uint8_t, 4>{5, 7, 11, 14}));
    EXPECT_EQ(s.dpiEnableMask, 0x0F);
    EXPECT_EQ(s.fireTimeUnits, 6);
    EXPECT_EQ(s.reportRate, 2);
}

// Command 0x20 marks the host as gone, and any later accepted report marks it present again.
TEST(EmuDeviceFeature, HostComesBackWithItsNextReport) {
    EmuDeviceState s = FactoryDeviceState();
    (void)HandleFeatureReport(s, Bytes{7, 0x20, 0, 0});
    ASSERT_FALSE(s.hostPresent);
    (void)HandleFeatureReport(s, Bytes{7, 0x11, 0, 0});
    EXPECT_TRUE(s.hostPresent);
}

TEST(EmuDeviceFeature, UnpluggedMouseTakesNoReport) {
    EmuDeviceState s = FactoryDeviceState();
    Unplug(s);
    const EmuDeviceState before = s;
    // An unplugged mouse answers Gone and leaves its state untouched. After Plug the same report
    // is taken.
    EXPECT_EQ(HandleFeatureReport(s, Bytes{7, 0x11, 1, 0}).outcome, Outcome::Gone);
    EXPECT_EQ(s, before);
    Plug(s);
    EXPECT_EQ(HandleFeatureReport(s, Bytes{7, 0x11, 1, 0}).outcome, Outcome::Accepted);
    EXPECT_EQ(s.wheelStatus, 1);
}

// Builds a 0x15 report carrying the six key slots in order.
Bytes KeyState(std::array<std::uint8_t, 6> slots) {
    return Bytes{7, 0x15, slots[0], slots[1], slots[2], slots[3], slots[4], slots[5]};
}

// Each report is compared with the slots held before it. A usage that appears becomes a KeyDown
// and one that disappears becomes a KeyUp, whatever its slot. A duplicate of a held usage adds no
// event, and removing one copy of it adds none either.
TEST(EmuDeviceHostInput, KeySlotChangesBecomeKeyDownsAndUps) {
    struct Step {
        std::array<std::uint8_t, 6> slots;
        std::vector<HostEvent> expected;
    };
    const std::vector<Step> steps = {
        {{4, 0, 0, 0, 0, 0}, {{Kind::KeyDown, 4}}},
        {{4, 5, 6, 7, 0, 0}, {{Kind::KeyDown, 5}, {Kind::KeyDown, 6}, {Kind::KeyDown, 7}}},
        {{4, 5, 7, 0, 0, 0}, {{Kind::KeyUp, 6}}}, // a release closes the gap: 7 stays down
        {{4, 5, 7, 0, 0, 0}, {}},                 // the same state again
        {{5, 7, 9, 0, 0, 0}, {{Kind::KeyUp, 4}, {Kind::KeyDown, 9}}},
        {{5, 5, 7, 9, 0, 0}, {}}, // a second copy of a held key
        {{5, 7, 9, 0, 0, 0}, {}}, // one copy remains
        {{0, 0, 0, 0, 0, 0}, {{Kind::KeyUp, 5}, {Kind::KeyUp, 7}, {Kind::KeyUp, 9}}},
    };
    EmuDeviceState s = FactoryDeviceState();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const auto result = HandleFeatureReport(s, KeyState(steps[i].slots));
        EXPECT_EQ(result.host, steps[i].expected);
        EXPECT_EQ(s.keySlots, steps[i].slots);
    }
}

// Bits are active-low, and only bits 0-2 are buttons. 0xF9 clears bits 1 and 2, so buttons 1 and 2
// go down. 0xFC then clears bits 0 and 1, so button 0 goes down and button 2 comes up. 0x04 keeps
// bits 0-2 as they were, so nothing happens.
TEST(EmuDeviceHostInput, ButtonBitsBecomeButtonDownsAndUps) {
    struct Step {
        std::uint8_t bits;
        std::vector<HostEvent> expected;
    };
    const std::vector<Step> steps = {
        {0xFE, {{Kind::ButtonDown, 0}}},
        {0xFF, {{Kind::ButtonUp, 0}}},
        {0xF9, {{Kind::ButtonDown, 1}, {Kind::ButtonDown, 2}}},
        {0xFC, {{Kind::ButtonDown, 0}, {Kind::ButtonUp, 2}}},
        {0x04, {}}, // bits 3-7 are no buttons
        {0xFF, {{Kind::ButtonUp, 0}, {Kind::ButtonUp, 1}}},
    };
    EmuDeviceState s = FactoryDeviceState();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const auto result = HandleFeatureReport(s, Bytes{7, 0x16, 0x00, steps[i].bits});
        EXPECT_EQ(result.host, steps[i].expected);
    }
}

// Bytes 2 and 3 form the usage big-endian: 0x02 0x23 gives 0x0223. A zero usage emits nothing.
TEST(EmuDeviceHostInput, ConsumerKeyEmitsItsUsage) {
    EmuDeviceState s = FactoryDeviceState();
    EXPECT_EQ(HandleFeatureReport(s, Bytes{7, 0x17, 0x00, 0xE9}).host,
              (std::vector<HostEvent>{{Kind::Consumer, 0x00E9}}));
    EXPECT_EQ(HandleFeatureReport(s, Bytes{7, 0x17, 0x02, 0x23}).host,
              (std::vector<HostEvent>{{Kind::Consumer, 0x0223}}));
    EXPECT_TRUE(HandleFeatureReport(s, Bytes{7, 0x17, 0x00, 0x00}).host.empty());
}

struct ButtonCase {
    const char* name;
    std::uint8_t function;
    std::uint8_t enableMask;
    std::uint8_t startStep;
    // Left empty when the press or release sends no input report to the host side.
    std::optional<InputReport> pressReport;
    std::optional<InputReport> releaseReport;
    std::vector<HostEvent> pressHost;
    std::uint8_t stepAfter;
};

// 0xF8 is 0xF0 plus hardware id 8. DPI functions put the new step in the value byte, even when the
// step does not move. Only the host-performed button sends a release report (0x80). Plain device
// functions, such as 1 or 13, send no report and emit a single Click with their code.
TEST(EmuDeviceButtons, PressAndReleaseByDeviceFunction) {
    const InputReport hostPress{6, 0xF8, 0x00, 0x00};
    const InputReport hostRelease{6, 0xF8, 0x80, 0x00};
    auto stepReport = [](std::uint8_t step) { return InputReport{6, 0xF8, step, 0x00}; };
    const std::vector<ButtonCase> cases = {
        {"host-performed", HostPerformed, 0x0F, 1, hostPress, hostRelease, {}, 1},
        {"cycle wraps", DpiCycle, 0x0F, 3, stepReport(0), std::nullopt, {}, 0},
        {"cycle skips disabled", DpiCycle, 0b1010, 1, stepReport(3), std::nullopt, {}, 3},
        {"cycle with one step", DpiCycle, 0b0100, 2, stepReport(2), std::nullopt, {}, 2},
        {"up", DpiUp, 0x0F, 1, stepReport(2), std::nullopt, {}, 2},
        {"up skips disabled", DpiUp, 0b1001, 0, stepReport(3), std::nullopt, {}, 3},
        {"up stays at the top", DpiUp, 0x0F, 3, stepReport(3), std::nullopt, {}, 3},
        {"down", DpiDown, 0x0F, 2, stepReport(1), std::nullopt, {}, 1},
        {"down skips disabled", DpiDown, 0b0101, 3, stepReport(2), std::nullopt, {}, 2},
        {"down stays at the bottom", DpiDown, 0b0110, 1, stepReport(1), std::nullopt, {}, 1},
        {"report rate", ReportRate, 0x0F, 0, hostPress, std::nullopt, {}, 0},
        {"left click", 1, 0x0F, 0, std::nullopt, std::nullopt, {{Kind::Click, 1}}, 0},
        {"device function 13", 13, 0x0F, 0, std::nullopt, std::nullopt, {{Kind::Click, 13}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmuDeviceState s = FactoryDeviceState();
        s.buttonFunction[kButton3] = c.function;
        s.dpiEnableMask = c.enableMask;
        s.dpiStep = c.startStep;
        const auto press = PressButton(s, kButton3);
        EXPECT_EQ(press.outcome, Outcome::Accepted);
        EXPECT_EQ(press.report, c.pressReport);
        EXPECT_EQ(press.host, c.pressHost);
        EXPECT_EQ(s.dpiStep, c.stepAfter);
        const auto release = ReleaseButton(s, kButton3);
        EXPECT_EQ(release.report, c.releaseReport);
        EXPECT_TRUE(release.host.empty());
    }
}

TEST(EmuDeviceButtons, ReportRateButtonCyclesTheRate) {
    EmuDeviceState s = FactoryDeviceState();
    s.buttonFunction[kButton3] = ReportRate;
    std::vector<int> rates;
    for (int i = 0; i < 4; ++i) {
        (void)PressButton(s, kButton3);
        (void)ReleaseButton(s, kButton3);
        rates.push_back(s.reportRate);
    }
    // Starting from the factory rate 2, four presses give 3, then wrap to 0, then 1 and 2.
    EXPECT_EQ(rates, (std::vector<int>{3, 0, 1, 2}));
}

TEST(EmuDeviceButtons, HeldButtonsAndOddRequests) {
    EmuDeviceState s = FactoryDeviceState();
    s.buttonFunction[kButton3] = HostPerformed;
    EXPECT_TRUE(PressButton(s, kButton3).report.has_value());
    EXPECT_FALSE(PressButton(s, kButton3).report.has_value()) << "a held button cannot be pressed again";

    // Rebinding while held: the release still answers the press.
    s.buttonFunction[kButton3] = DpiUp;
    // The release uses the function held at press time, so it still sends the host-performed
    // release report, not a DPI step.
    EXPECT_EQ(ReleaseButton(s, kButton3).report, (InputReport{6, 0xF8, 0x80, 0x00}));
    EXPECT_FALSE(ReleaseButton(s, kButton3).report.has_value()) << "a button that is up cannot be released";

    EXPECT_EQ(PressButton(s, 7).outcome, Outcome::Refused) << "no button has hardware id 7";
    EXPECT_EQ(PressButton(s, 200).outcome, Outcome::Refused);

    s.buttonFunction[kButton3] = HostPerformed;
    (void)PressButton(s, kButton3);
    Unplug(s);
    EXPECT_EQ(PressButton(s, kButton3).outcome, Outcome::Gone);
    Plug(s);
    // Unplugging forgets held buttons, so the next press after Plug sends a report again.
    EXPECT_FALSE(s.heldFunction[kButton3].has_value()) << "unplugging lets go of every button";
    EXPECT_TRUE(PressButton(s, kButton3).report.has_value());
}

TEST(EmuDeviceButtons, UnplugDropsSyntheticInputButKeepsSettings) {
    EmuDeviceState s = FactoryDeviceState();
    (void)HandleFeatureReport(s, Bytes{7, 0x11, 1, 0});
    (void)HandleFeatureReport(s, KeyState({4, 5, 0, 0, 0, 0}));
    (void)HandleFeatureReport(s, Bytes{7, 0x16, 0, 0xFE});
    Unplug(s);
    Plug(s);
    EXPECT_EQ(s.wheelStatus, 1);
    EXPECT_EQ(s.keySlots, (std::array<std::uint8_t, 6>{}));
    // Settings such as wheelStatus survive the unplug, but key slots are emptied and button bits
    // return to 0xFF, meaning all buttons are up.
    EXPECT_EQ(s.mouseButtonBits, 0xFF);
    // Pressing the same key after the re-plug is a new key down.
    EXPECT_EQ(HandleFeatureReport(s, KeyState({4, 0, 0, 0, 0, 0})).host,
              (std::vector<HostEvent>{{Kind::KeyDown, 4}}));
}

TEST(EmuLog, LinesHaveTheirFields) {
    const Bytes report{7, 0x10, 1, 1, 0, 0, 0, 0xAB};
    struct Case {
        std::string line;
        std::string expected;
    };
    // Hex is upper-case with single spaces between bytes. Numbers such as the consumer usage 0xE9
    // appear as decimal (233).
    const std::vector<Case> cases = {
        {FeatureLogLine(12, report), R"({"t_us":12,"event":"feature","hex":"07 10 01 01 00 00 00 AB"})"},
        {InputLogLine(3, Bytes{6, 0xF8, 0x80, 0}), R"({"t_us":3,"event":"input","hex":"06 F8 80 00"})"},
        {HostLogLine(5, {Kind::KeyDown, 4}), R"({"t_us":5,"event":"host","what":"key_down","usage":4})"},
        {HostLogLine(5, {Kind::KeyUp, 4}), R"({"t_us":5,"event":"host","what":"key_up","usage":4})"},
        {HostLogLine(5, {Kind::ButtonDown, 2}),
         R"({"t_us":5,"event":"host","what":"button_down","button":2})"},
        {HostLogLine(5, {Kind::ButtonUp, 0}), R"({"t_us":5,"event":"host","what":"button_up","button":0})"},
        {HostLogLine(5, {Kind::Consumer, 0xE9}),
         R"({"t_us":5,"event":"host","what":"consumer","usage":233})"},
        {HostLogLine(5, {Kind::Click, 3}), R"({"t_us":5,"event":"host","what":"click","function":3})"},
        {PlugLogLine(7, true), R"({"t_us":7,"event":"plug"})"},
        {PlugLogLine(7, false), R"({"t_us":7,"event":"unplug"})"},
        {HexBytes(Bytes{}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line, c.expected);
}

TEST(EmuLog, StateJsonNamesButtonsByProgramNumber) {
    EmuDeviceState s = FactoryDeviceState();
    s.buttonFunction[kButton3] = 0;
    (void)PressButton(s, kButton3);
    const std::string json = StateJson(s);
    // Program button numbers count from 1, so hardware id 8, at index 3, appears as button 4,
    // pressed after PressButton.
    EXPECT_NE(json.find(R"({"button":4,"hardware_id":8,"function":0,"pressed":true})"), std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("dpi_codes":[5,7,11,14])"), std::string::npos) << json;
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.back(), '}');
}

} // namespace
} // namespace tq580::emu
