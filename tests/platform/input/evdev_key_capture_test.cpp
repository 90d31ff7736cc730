#include "platform/input/evdev_key_capture.h"
#include "platform/input/key_capture_choice.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <array>
#include <chrono>
#include <fstream>

namespace tq580 {
namespace {

using namespace std::chrono_literals;
using platform::SystemCaptureKind;

std::array<std::uint8_t, (KEY_MAX + 1) / 8> Bits(std::initializer_list<unsigned> keys) {
    std::array<std::uint8_t, (KEY_MAX + 1) / 8> bits{};
    for (unsigned k : keys)
        bits[k / 8] = static_cast<std::uint8_t>(bits[k / 8] | (1u << (k % 8)));
    return bits;
}

TEST(Evdev, TellsKeyboardsFromOtherKeyDevices) {
    EXPECT_TRUE(platform::LooksLikeKeyboard(Bits({KEY_A, KEY_Z, KEY_SPACE, KEY_ENTER, KEY_ESC})));
    EXPECT_FALSE(platform::LooksLikeKeyboard(Bits({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}))) << "a mouse";
    EXPECT_FALSE(platform::LooksLikeKeyboard(Bits({KEY_POWER}))) << "a power button";
    EXPECT_FALSE(platform::LooksLikeKeyboard(Bits({KEY_A, KEY_SPACE, KEY_ENTER}))) << "no Z";
    const std::array<std::uint8_t, 2> short_bits{0xff, 0xff};
    EXPECT_FALSE(platform::LooksLikeKeyboard(short_bits)) << "bits that end early";
}

TEST(Evdev, DecodesKeyEventsOnly) {
    const auto received = std::chrono::steady_clock::time_point(5s);
    struct Case {
        platform::EvdevEvent event;
        bool monotonic;
        bool decoded;
        bool down;
        std::chrono::steady_clock::time_point time;
    };
    const auto stamp = std::chrono::steady_clock::time_point(12s + 345678us);
    const Case cases[] = {
        {{EV_KEY, KEY_A, 1, 12, 345678}, true, true, true, stamp},
        {{EV_KEY, KEY_A, 0, 12, 345678}, true, true, false, stamp},
        {{EV_KEY, KEY_A, 2, 12, 345678}, false, true, true, received}, // auto-repeat: pressed again
        {{EV_KEY, KEY_VOLUMEUP, 1, 12, 0}, true, false, false, {}},    // no virtual-key code
        {{EV_KEY, KEY_A, 3, 12, 0}, true, false, false, {}},
        {{EV_SYN, SYN_REPORT, 0, 12, 0}, true, false, false, {}},
        {{EV_MSC, MSC_SCAN, 30, 12, 0}, true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.event.type << "/" << c.event.code << "/" << c.event.value);
        const auto key = platform::DecodeEvdevEvent(c.event, c.monotonic, received);
        ASSERT_EQ(key.has_value(), c.decoded);
        if (!key) continue;
        EXPECT_EQ(key->vk, 65);
        EXPECT_EQ(key->down, c.down);
        EXPECT_EQ(key->time, c.time);
    }
}

TEST(Evdev, WithoutKeyboardsStartFailsWithAReason) {
    test::TempFolder folder;
    std::ofstream(folder / "event0") << "not a device";
    std::ofstream(folder / "mouse0") << "";
    platform::EvdevKeyCapture capture(folder.path());
    EXPECT_FALSE(capture.start([](const CapturedKey&) {}));
    EXPECT_EQ(capture.error(), "No keyboard found");
    capture.stop();

    platform::EvdevKeyCapture missing(folder / "no-such-folder");
    EXPECT_FALSE(missing.start([](const CapturedKey&) {}));
    EXPECT_FALSE(missing.error().empty());
}

TEST(CaptureChoice, FollowsTheSession) {
    struct Case {
        const char* label;
        platform::SessionKind session;
        std::vector<SystemCaptureKind> order;
    };
    const Case cases[] = {
        {"X11", {"x11", "", ":0"}, {SystemCaptureKind::X11}},
        {"X11 without a session type", {"", "", ":1"}, {SystemCaptureKind::X11}},
        {"Wayland", {"wayland", "wayland-0", ":0"}, {SystemCaptureKind::Evdev}},
        {"Wayland display without a session type", {"", "wayland-0", ":0"}, {SystemCaptureKind::Evdev}},
        {"Wayland type without its display", {"wayland", "", ""}, {SystemCaptureKind::Evdev}},
        {"x11 type but no display", {"x11", "", ""}, {}},
        {"console", {"tty", "", ""}, {SystemCaptureKind::Evdev}},
        {"nothing", {"", "", ""}, {SystemCaptureKind::Evdev}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SystemCaptureOrder(c.session), c.order) << c.label;
        EXPECT_EQ(platform::MakeSystemCaptures(c.session).size(), c.order.size()) << c.label;
    }
}

} // namespace
} // namespace tq580
