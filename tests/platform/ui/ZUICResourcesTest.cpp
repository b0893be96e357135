/*
 * Checks how images are found by name and how the built-in artwork is drawn. The first test writes
 * small PNG files of known widths, so that an image's width tells which file the lookup picked;
 * the others draw artwork in memory or read images already made by the build. The device variant
 * and the image cache are shared by the whole process, so the tests that change the variant set it
 * back to 0 and clear the cache at their end.
 */
#include "platform/ui/ZUICResources.h"

#include "platform/ui/ResourceArtwork.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/gfx/CairoContext.h"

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
    // Points are pixels over the file's scale: the 40-pixel @2x file is 20 points wide, the plain
    // 12-pixel one stays 12. Variant 0 has no file of its own here and falls back to the 30-pixel
    // @2x image.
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
    // The cache is not emptied between cases, so the 40-pixel image cached first must not answer
    // for variant 0 or for a lookup that leaves the variant out.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " variant " + std::to_string(c.variant));
        WUScreen::setDeviceVariant(c.variant);
        auto image = ZUICResources::imageNamed(c.name, bundle.string(), true, c.useVariant);
        ASSERT_EQ(image != nullptr, c.pixels != 0);
        if (!image)
            continue;
        EXPECT_EQ(image->pixelWidth(), c.pixels);
        EXPECT_DOUBLE_EQ(image->size().width, c.points);
        // Compares pointers, not pixels: the second lookup has to hand back the very same image
        // object.
        EXPECT_EQ(ZUICResources::imageNamed(c.name, bundle.string(), true, c.useVariant), image);
    }
    WUScreen::setDeviceVariant(0);
    ZUICResources::clearCache();
    fs::remove_all(bundle);
}

TEST(ZUICResources, EveryArtworkDrawsInsideItsBoxAtBothVariants) {
    for (const std::string& name : ResourceArtwork::names()) {
        for (int variant : {0, 1}) {
            SCOPED_TRACE(name + " variant " + std::to_string(variant));
            const auto size = ResourceArtwork::sizeForVariant(name, variant);
            ASSERT_TRUE(size);
            platform::gfx::CairoContext context(*size, WUScreen::kScale);
            ASSERT_TRUE(ResourceArtwork::draw(name, context, *size));
            const auto image = context.image();
            int opaque = 0;
            for (int y = 0; y < image->pixelHeight(); ++y)
                for (int x = 0; x < image->pixelWidth(); ++x)
                    opaque += image->colorAt(x, y).alpha > 0.5;
            // A glyph must cover more than a twentieth of its box: of 1600 pixels, 81 or more have
            // to be over half opaque. A blank drawing fails even when draw returns true.
            EXPECT_GT(opaque, image->pixelWidth() * image->pixelHeight() / 20);
        }
    }
    EXPECT_FALSE(ResourceArtwork::sizeForVariant("no-such-glyph", 0));
    const auto map = ResourceArtwork::sizeForVariant("WorldMap", 1);
    EXPECT_DOUBLE_EQ(map->width, 2 * map->height); // the map's projection needs 2:1
}

TEST(ZUICResources, TheToolkitsGlyphsWereDrawnByTheBuildForEachVariant) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        WUScreen::setDeviceVariant(variant);
        ZUICResources::clearCache();
        for (const char* name : {"arrow_move_sm", "arrow_exercise_sm", "arrow_stand_sm"}) {
            auto image = ZUICResources::imageNamed(name, true);
            ASSERT_TRUE(image) << name;
            EXPECT_EQ(image->size(), *ResourceArtwork::sizeForVariant(name, variant)) << name;
            EXPECT_DOUBLE_EQ(image->scale(), 2);
        }
    }
    // The loop leaves the variant at 1, so this sets variant 1's image against variant 0's size
    // and shows that the two really differ.
    EXPECT_GT(ZUICResources::imageNamed("arrow_move_sm", true)->size().width,
              ResourceArtwork::sizeForVariant("arrow_move_sm", 0)->width);
    WUScreen::setDeviceVariant(0);
    ZUICResources::clearCache();
}

// The build drew them: the map 2:1 in every variant, land where the continents are and sea
// between them, so the projection the city pages put their markers on matches the picture.
TEST(ZUICResources, TheWorldClockImagesAreDrawnByTheBuild) {
    const std::string bundle = UI_TEST_WORLD_BUNDLE;
    for (const char* suffix : {"", "-0", "-1"}) {
        SCOPED_TRACE(suffix);
        auto map = WUImage::fromPNG(bundle + "/WorldMap" + suffix + "@2x.png", 2);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->pixelWidth(), 2 * map->pixelHeight());
        // Longitude -180 is the left edge and latitude 90 the top. The Sahara at 15, 22 falls at
        // 195/360 of the width, about 0.54, and 68/180 of the height, about 0.38.
        const auto at = [&](double longitude, double latitude) {
            return map->colorAt(int((longitude + 180) / 360 * map->pixelWidth()),
                                int((90 - latitude) / 180 * map->pixelHeight()));
        };
        const struct {
            const char* place;
            double longitude, latitude;
            bool land;
        } places[] = {
            {"Sahara", 15, 22, true},         {"Brazil", -55, -10, true},
            {"Siberia", 100, 62, true},       {"Australia", 134, -25, true},
            {"Atlantic", -35, 25, false},     {"Pacific", -150, 0, false},
            {"Indian Ocean", 75, -25, false},
        };
        for (const auto& p : places) {
            SCOPED_TRACE(p.place);
            const WUColor c = at(p.longitude, p.latitude);
            EXPECT_EQ(c.green > c.blue, p.land);
        }
    }
    for (const char* name : {"Sunrise", "Sunset"})
        EXPECT_TRUE(WUImage::fromPNG(bundle + "/" + name + "@2x.png", 2)) << name;
}
