#include "platform/fonts/font_warm_up.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace tq580::platform {
namespace {

// The warm-up is worth its thread only if Qt's font database takes the
// configuration it loaded instead of loading one of its own.
TEST(FontConfigWarmUpTest, TheFontDatabaseUsesTheConfigurationLoadedBeside) {
    FontConfigWarmUp warmUp;
    int argc = 1;
    char name[] = "font_warm_up_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv); // built while the configuration loads, as the program does
    warmUp.wait();
    ASSERT_TRUE(warmUp.loaded());
    FcConfig* loaded = FcConfigGetCurrent();
    ASSERT_NE(loaded, nullptr);

    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_GT(QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 9)).height(), 0);
    EXPECT_EQ(FcConfigGetCurrent(), loaded);
    warmUp.wait(); // again: returns at once
}

} // namespace
} // namespace tq580::platform
