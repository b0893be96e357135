// The readers of what apps and old containers left behind: old containers' identifier
// attribute and the icon names of an Info.plist.
#include "installhelper/service/ZEDialkitAppSnapshot.h"
#include "installhelper/service/ZESystemAppDataContainerMigrator.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using installhelper::ZEDialkitAppSnapshot;
using installhelper::ZESystemAppDataContainerMigrator;

// The stored attribute ends in a terminator that is no part of the identifier, so the reader drops
// the last byte without looking at it and then requires the rest to be strict UTF-8.
TEST(BundlewrightMobileWorkTest, TheAttributeIsItsUTF8BytesBeforeTheLastOne) {
    struct Case {
        std::string bytes;
        // An empty optional means the bytes were refused, which differs from an identifier that is
        // present but empty.
        std::optional<std::string> identifier;
    };
    // Explicit lengths keep the zero byte that a plain literal would lose: "com.example.app" has
    // 15 characters, so 16 includes its terminator.
    const Case cases[] = {
        {std::string("com.example.app\0", 16), "com.example.app"},
        {"com.example.app", "com.example.ap"}, // no terminator: the last byte still goes
        {std::string("\0", 1), ""},
        {std::string("caf\xc3\xa9\0", 6), "caf\xc3\xa9"},
        {std::string("\xf0\x9f\x98\x80\0", 5), "\xf0\x9f\x98\x80"},
        {std::string("\xff\xfe\0", 3), std::nullopt},
        {std::string("\xc0\xaf\0", 3), std::nullopt},         // overlong "/"
        {std::string("\xed\xa0\x80\0", 4), std::nullopt},     // a surrogate
        {std::string("\xf4\x90\x80\x80\0", 5), std::nullopt}, // past U+10FFFF
        {std::string("ab\xc3\0", 4), std::nullopt},           // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ZESystemAppDataContainerMigrator::identifierFromAttribute(c.bytes.data(), c.bytes.size()),
                  c.identifier);
    }
    // With no bytes there is no last one to drop, so the result is no identifier, while a lone
    // terminator above gives the empty string.
    EXPECT_EQ(ZESystemAppDataContainerMigrator::identifierFromAttribute("", 0), std::nullopt);
}

TEST(BundlewrightMobileWorkTest, OnlyPlainFileNamesAreIconNames) {
    for (const std::string name : {"AppIcon", "Icon-60", ".hidden", "...png", "a..b"})
        EXPECT_TRUE(ZEDialkitAppSnapshot::isPlainFileName(name)) << name;
    // The length 3 carries the zero byte into the string; without it the name would end at "a",
    // which is a plain name.
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../../x"),
                                   std::string("a/b"), std::string("/etc/passwd"), std::string("a\0b", 3)})
        EXPECT_FALSE(ZEDialkitAppSnapshot::isPlainFileName(name)) << name;
    // Vectors compare element by element, so the order is checked too: the bare name first, then
    // the plain, @2x and @3x files.
    EXPECT_EQ(ZEDialkitAppSnapshot::iconFileNamesForName("AppIcon"),
              (std::vector<std::string>{"AppIcon", "AppIcon.png", "AppIcon@2x.png", "AppIcon@3x.png"}));
}

} // namespace
