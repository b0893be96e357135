// Typing of command-line values and the XML tubectl prints.
#include "tools/tubectl/ValueArguments.h"

#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

namespace platform::tubectl {
namespace {

// Simple guesses the type and falls back to a string when the text is not exactly an integer or a
// lower-case boolean. The other forms name the type, and all but String refuse text that does not
// fit.
TEST(ValueArgumentsTest, TypedValues) {
    struct Case {
        const char* text;
        ValueForm form;
        std::optional<Value> expected; // none: refused
    };
    // The long numbers sit on the limits. 9223372036854775808 is 2^63, one more than a signed
    // 64-bit integer holds, so Simple keeps it as text. 18446744073709551615 is 2^64 - 1, the
    // largest UInt, and one more is refused. In the hex rows "abc" fails for its odd number of
    // digits and "zz" for its letters, while upper and lower case may be mixed.
    const Case cases[] = {
        {"42", ValueForm::Simple, Value(42)},
        {"-7", ValueForm::Simple, Value(-7)},
        {"true", ValueForm::Simple, Value(true)},
        {"false", ValueForm::Simple, Value(false)},
        {"TRUE", ValueForm::Simple, Value("TRUE")},
        {"12ab", ValueForm::Simple, Value("12ab")},
        {"+3", ValueForm::Simple, Value("+3")},
        {"", ValueForm::Simple, Value("")},
        {"9223372036854775808", ValueForm::Simple, Value("9223372036854775808")},
        {"42", ValueForm::String, Value("42")},
        {"18446744073709551615", ValueForm::UInt, Value(uint64_t(18446744073709551615ull))},
        {"-1", ValueForm::UInt, std::nullopt},
        {"18446744073709551616", ValueForm::UInt, std::nullopt},
        {"", ValueForm::UInt, std::nullopt},
        {"00Ff10", ValueForm::DataHex, Value(Data{0x00, 0xff, 0x10})},
        {"", ValueForm::DataHex, Value(Data{})},
        {"abc", ValueForm::DataHex, std::nullopt},
        {"zz", ValueForm::DataHex, std::nullopt},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", ValueForm::Uuid,
         Value(*Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"))},
        {"e621e1f8", ValueForm::Uuid, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = parseTypedValue(c.text, ValueForm(c.form));
        // This must be an ASSERT: it ties v.ok() to the presence of an expected value, which the
        // lines below dereference after testing only v.ok().
        ASSERT_EQ(v.ok(), c.expected.has_value());
        if (v.ok()) {
            // Compared separately so that the check on the type does not rest on how Value's
            // equality treats values of different types.
            EXPECT_EQ(v->type(), c.expected->type());
            EXPECT_EQ(*v, *c.expected);
        }
    }
}

// The split is at the first '=', so "a=b=c" gives the key "a" and the value "b=c". Text with no
// '=' or with nothing before it is refused.
TEST(ValueArgumentsTest, KeyValue) {
    auto kv = parseKeyValue("a=b=c", ValueForm::Simple);
    ASSERT_TRUE(kv.ok());
    EXPECT_EQ(kv->first, "a");
    EXPECT_EQ(kv->second, Value("b=c"));
    auto empty = parseKeyValue("a=", ValueForm::Simple);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->second, Value(""));
    for (const char* bad : {"noequals", "=value"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseKeyValue(bad, ValueForm::Simple).ok());
    }
}

TEST(ValueArgumentsTest, DisplayKeepsArrayPositionsAndDropsNullEntries) {
    // Null is treated in two ways. As a dictionary entry it is left out, at the top and in the
    // nested dictionary; in an array it becomes the text "(null)", so the elements after it keep
    // their index.
    Value v(Dictionary{{"gone", Value()},
                       {"kept", Array{1, Value(), FileDescriptor(), Dictionary{{"x", Value()}}}}});
    auto xml = xmlForDisplay(v);
    ASSERT_TRUE(xml.ok()) << xml.error().description();
    // Reading the XML back compares values instead of layout. The result differs from `v` on
    // purpose, because the placeholders come back as plain strings.
    auto back = readXmlPropertyList({reinterpret_cast<const uint8_t*>(xml->data()), xml->size()});
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back,
              Value(Dictionary{{"kept", Array{1, "(null)", "(file descriptor)", Dictionary{}}}}));
}

TEST(ValueArgumentsTest, InlinePropertyListMayLeaveOutThePlistElement) {
    // The second text also starts with spaces, which must not keep the plist element from being
    // recognised.
    for (std::string text : {std::string("<array><integer>1</integer></array>"),
                             std::string("  <plist version=\"1.0\"><array><integer>1</integer>"
                                         "</array></plist>")}) {
        SCOPED_TRACE(text);
        auto v = readPropertyListArgument(text);
        ASSERT_TRUE(v.ok()) << v.error().description();
        EXPECT_EQ(*v, Value(Array{1}));
    }
}

} // namespace
} // namespace platform::tubectl
