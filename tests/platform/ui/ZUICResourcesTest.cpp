#include "platform/ui/ZUICResources.h"

#include "platform/ui/WUScreen.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::ui;
namespace fs = std::filesystem;

TEST(ZUICResources, PicksTheVariantThenTheScaledThenThePlainImage) {
    const fs::path bundle =
        fs::path(::testing::TempDir()) / ("resources-" + std::to_string(getpid()));
    fs::create_directories(bundle);
    auto write = [&](const std::string& file, int w) {
        ASSERT_TRUE(WUImage(w, w, 1).writePNG((bundle / file).string()));
    };
    write("Plus-Glyph-1@2x.png", 40);
    write("Plus-Glyph@2x.png", 30);
    write("list.png", 12);
    struct Case {
        const char* name;
        int variant;
        bool useVariant;
        int pixels; // 0: none
        double points;
    } cases[] = {
        {"Plus-Glyph", 1, true, 40, 20},  {"Plus-Glyph", 0, true, 30, 15},
        {"Plus-Glyph", 1, false, 30, 15}, {"list", 1, true, 12, 12},
        {"missing", 0, true, 0, 0},       {"../list", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " variant " + std::to_string(c.variant));
        WUScreen::setDeviceVariant(c.variant);
        auto image = ZUICResources::imageNamed(c.name, bundle.string(), true, c.useVariant);
        ASSERT_EQ(image != nullptr, c.pixels != 0);
        if (!image)
            continue;
        EXPECT_EQ(image->pixelWidth(), c.pixels);
        EXPECT_DOUBLE_EQ(image->size().width, c.points);
        EXPECT_EQ(ZUICResources::imageNamed(c.name, bundle.string(), true, c.useVariant), image);
    }
    WUScreen::setDeviceVariant(0);
    ZUICResources::clearCache();
    fs::remove_all(bundle);
}
