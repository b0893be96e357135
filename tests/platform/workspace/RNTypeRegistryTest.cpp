// The system's own type table: what an extension names and whether it is an image.
#include "platform/workspace/RNTypeRegistry.h"

#include <gtest/gtest.h>

namespace {

using platform::workspace::RNTypeRegistry;

TEST(RNTypeRegistry, ExtensionsNameTheirTypeAndItsConformanceToImages) {
    struct Case {
        const char* extension;
        std::optional<std::string> identifier;
        bool image;
    } cases[] = {
        {"JPG", "public.jpeg", true},  {"jpeg", "public.jpeg", true}, {"heic", "public.heic", true},
        {"HEIF", "public.heif", true}, {"avci", "public.avci", true}, {"png", "public.png", true},
        {"pdf", "public.pdf", false},  {"", std::nullopt, false},     {"txt", std::nullopt, false},
        {"jpgx", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        auto identifier = RNTypeRegistry::preferredIdentifierForExtension(c.extension);
        EXPECT_EQ(identifier, c.identifier);
        EXPECT_EQ(identifier && RNTypeRegistry::conformsTo(*identifier, "public.image"), c.image);
    }
}

TEST(RNTypeRegistry, ConformanceFollowsTheTreeUpwardsOnly) {
    EXPECT_TRUE(RNTypeRegistry::conformsTo("public.heic", "public.heif"));
    EXPECT_TRUE(RNTypeRegistry::conformsTo("public.heic", "public.data"));
    EXPECT_FALSE(RNTypeRegistry::conformsTo("public.image", "public.jpeg"));
    EXPECT_FALSE(RNTypeRegistry::conformsTo("com.example.unknown", "public.image"));
}

} // namespace
