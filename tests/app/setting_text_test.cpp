#include "app/setting_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace tq580 {
namespace {

// Every number the command line and the bus take goes through this: a value
// past 64 bits must be refused, never wrapped into a small one.
TEST(ParseWholeNumber, TakesEveryNumberOf64BitsAndRefusesTheRest) {
    const struct {
        std::string_view text;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"0000000100", 100},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775807", -INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt}, // 2^64 - 1
        {"18446744073709551616", std::nullopt}, // 2^64: wrapped to 0
        {"18446744073709551618", std::nullopt}, // 2^64 + 2: wrapped to 2
        {"-18446744073709551617", std::nullopt},
        {"36893488147419103234", std::nullopt}, // 2^65 + 2
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+3", std::nullopt},
        {"3 ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.text), c.number) << c.text;
}

} // namespace
} // namespace tq580
