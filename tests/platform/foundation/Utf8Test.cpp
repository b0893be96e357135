/*
 * Runs isValidUtf8 over a table of accepted and rejected byte strings, with each row's name traced
 * on failure.
 */
#include "platform/foundation/Utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace platform {
namespace {

TEST(Utf8, OnlyStrictUtf8IsValid) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // F4 8F BF BF is U+10FFFF, while F4 90 80 80 would be 0x110000. C0 AF carries only 0x2F, which
    // fits in one byte, so it is overlong. The NUL row passes its length because a bare literal
    // would end early.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with a NUL", std::string("a\0b", 3), true},
        {"two bytes", "caf\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", true},
        {"a lone continuation byte", "\x80", false},
        {"Latin-1", "caf\xE9", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "ab\xE2\x82", false},
        {"a lead where a continuation belongs", "\xC3\xC3", false},
        {"0xFF", "\xFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
    }
}

} // namespace
} // namespace platform
