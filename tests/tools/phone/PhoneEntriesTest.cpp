// The phone's K=V entries: text as written unless a type is asked for, and a value that is not
// of its type refused rather than sent as something else.
#include "tools/phone/PhoneEntries.h"

#include <gtest/gtest.h>

namespace {

using phone::PhoneEntries;
using platform::Data;
using platform::Dictionary;
using platform::Value;

TEST(PhoneEntriesTest, TextUnlessTyped) {
    struct Case {
        const char* entry;
        const char* key;
        Value value;
    };
    const Case cases[] = {
        {"zip=02139", "zip", "02139"},
        {"n=99999999999999999999", "n", "99999999999999999999"},
        {"flag=true", "flag", "true"},
        {"empty=", "empty", ""},
        {"bare", "bare", true},
        {"n:int=-42", "n", -42},
        {"n:int=9223372036854775807", "n", int64_t(9223372036854775807)},
        {"r:real=2.5", "r", 2.5},
        {"b:bool=false", "b", false},
        {"d:hex=00Ff", "d", Data{0x00, 0xff}},
        {"d:hex=", "d", Data{}},
        {"a:b:text=1", "a:b", "1"},
        {"url=http://x/?a=b", "url", "http://x/?a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string complaint;
        auto d = PhoneEntries::dictionary({c.entry}, &complaint);
        ASSERT_TRUE(d) << complaint;
        EXPECT_EQ(*d, (Dictionary{{c.key, c.value}}));
    }
}

TEST(PhoneEntriesTest, AValueNotOfItsTypeIsRefusedInWords) {
    struct Case {
        const char* entry;
        const char* said;
    };
    const Case cases[] = {
        {"n:int=9223372036854775808", "not a whole number of 64 bits"},
        {"n:int=02x", "not a whole number"},
        {"n:int=", "not a whole number"},
        {"r:real=1e999", "not a decimal number"},
        {"r:real= 1", "not a decimal number"},
        {"b:bool=yes", "not true or false"},
        {"d:hex=abc", "not hexadecimal bytes"},
        {"d:hex=zz", "not hexadecimal bytes"},
        {"n:itn=5", "the type itn is none of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string complaint;
        EXPECT_FALSE(PhoneEntries::dictionary({"ok=1", c.entry}, &complaint));
        EXPECT_NE(complaint.find(c.entry), std::string::npos) << complaint;
        EXPECT_NE(complaint.find(c.said), std::string::npos) << complaint;
    }
}

} // namespace
