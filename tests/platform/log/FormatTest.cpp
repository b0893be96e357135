#include "platform/log/Format.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::log::format;
using platform::log::FormatArg;
using platform::log::formatV;
using platform::log::makeFormatArgs;

namespace {

enum class Color { Red = 1, Blue = 4 };

struct Case {
    const char* name;
    std::string actual;
    std::string expected;
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(Format, Conversions) {
    const char* nullText = nullptr;
    std::string text = "abc";
    std::string_view view = "view";
    Value array = Array{Value(1), Value("two")};
    Value dict = Dictionary{{"key", Value(3)}};
    Error error = Error::withDescription("TestDomain", 7, "went wrong");
    auto sharedError = std::make_shared<const Error>(error);
    std::shared_ptr<const Error> noError;
    const Value* noValue = nullptr;
    auto uuid = *platform::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

    check({
        {"plain text", format("no directives"), "no directives"},
        {"percent", format("100%% done"), "100% done"},
        {"%d", format("%d", 42), "42"},
        {"%i negative", format("%i", -42), "-42"},
        {"%u", format("%u", 42u), "42"},
        {"%u of a negative int wraps at 32 bits", format("%u", -1), "4294967295"},
        {"%x", format("%x", 255), "ff"},
        {"%X", format("%X", 255), "FF"},
        {"%#x", format("%#x", 255), "0xff"},
        {"%08x", format("%08x", 0xbeef), "0000beef"},
        {"%x of int -1", format("%x", -1), "ffffffff"},
        {"%llx of int -1 widens", format("%llx", -1), "ffffffffffffffff"},
        {"%hhx cuts", format("%hhx", 0x1ff), "ff"},
        {"%hd cuts", format("%hd", 0x18000), "-32768"},
        {"%o", format("%o", 8), "10"},
        {"%c", format("%c", 'A'), "A"},
        {"%lc", format("%lc", 0xe9), "\xc3\xa9"},
        {"%lld min", format("%lld", INT64_MIN), "-9223372036854775808"},
        {"%llu max", format("%llu", UINT64_MAX), "18446744073709551615"},
        {"%lld of int", format("%lld", -5), "-5"},
        {"%llu of int -1", format("%llu", -1), "18446744073709551615"},
        {"%qd", format("%qd", int64_t(-3)), "-3"},
        {"%zu", format("%zu", size_t(12)), "12"},
        {"%jd %td", format("%jd %td", intmax_t(1), ptrdiff_t(-2)), "1 -2"},
        {"bool with %d", format("%d", true), "1"},
        {"enum with %d", format("%d", Color::Blue), "4"},
        {"%+d", format("%+d", 5), "+5"},
        {"% d", format("% d", 5), " 5"},
        {"%5d", format("[%5d]", 42), "[   42]"},
        {"%-5d", format("[%-5d]", 42), "[42   ]"},
        {"%05d", format("%05d", -42), "-0042"},
        {"%.3d", format("%.3d", 7), "007"},
        {"%*d", format("[%*d]", 4, 7), "[   7]"},
        {"%*d negative width", format("[%*d]", -4, 7), "[7   ]"},
        {"%f", format("%f", 1.5), "1.500000"},
        {"%8.3f", format("[%8.3f]", 3.14159), "[   3.142]"},
        {"%.*f", format("%.*f", 1, 2.25), "2.2"},
        {"%g", format("%g", 0.0001), "0.0001"},
        {"%e", format("%e", 12345.678), "1.234568e+04"},
        {"%s", format("%s", "abc"), "abc"},
        {"%s std::string", format("%s", text), "abc"},
        {"%s string_view", format("%s", view), "view"},
        {"%s null", format("%s", nullText), "(null)"},
        {"%.2s", format("%.2s", "abcdef"), "ab"},
        {"%.*s", format("%.*s", 3, text), "abc"},
        {"%-6s", format("[%-6s]", "ab"), "[ab    ]"},
        {"%6s", format("[%6s]", "ab"), "[    ab]"},
        {"%p", format("%p", reinterpret_cast<void*>(0x1234)), "0x1234"},
        {"%p null", format("%p", static_cast<void*>(nullptr)), "0x0"},
        {"%@ string value", format("%@", Value("hello")), "hello"},
        {"%@ std::string", format("%@", text), "abc"},
        {"%@ number", format("%@", Value(12)), "12"},
        {"%@ double", format("%@", Value(2.5)), "2.5"},
        {"%@ array", format("%@", array), "(\n    1,\n    two\n)"},
        {"%@ dictionary", format("%@", dict), "{\n    key = 3;\n}"},
        {"%@ nested in text", format("got %@.", array), "got " + array.description() + "."},
        {"%@ null value", format("%@", Value()), "<null>"},
        {"%@ nullptr", format("%@", nullptr), "(null)"},
        {"%@ null Value pointer", format("%@", noValue), "(null)"},
        {"%@ Value pointer", format("%@", &dict), dict.description()},
        {"%@ error", format("%@", error), "Error Domain=TestDomain Code=7 \"went wrong\""},
        {"%@ shared error", format("%@", sharedError), error.description()},
        {"%@ null shared error", format("%@", noError), "(null)"},
        {"%@ optional error", format("%@", std::optional<Error>(error)), error.description()},
        {"%@ empty optional", format("%@", std::optional<Error>()), "(null)"},
        {"%@ uuid", format("%@", uuid), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"%@ int", format("%@", 5), "5"},
        {"%d of a Value number", format("%d", Value(7)), "7"},
        {"%llu of a huge Value", format("%llu", Value(UINT64_MAX)), "18446744073709551615"},
        {"%d of a Value string", format("%d", Value("x")), "x"},
        {"%d of an error is its code", format("%d", error), "7"},
        {"%d of a double truncates", format("%d", 2.9), "2"},
        {"%f of an int", format("%f", 3), "3.000000"},
        {"%s of an int", format("%s", 42), "42"},
        {"%{public}@", format("%{public}@", Value("shown")), "shown"},
        {"%{public}s", format("%{public}s", "shown"), "shown"},
        {"%{public}d", format("%{public}d", 3), "3"},
        {"%{bool}d", format("%{bool}d %{bool}d", 1, 0), "true false"},
        {"%{BOOL}d", format("%{BOOL}d %{BOOL}d", true, false), "YES NO"},
        {"%{errno}d", format("%{errno}d", 2), "[2: No such file or directory]"},
        {"%{uuid_t}.16P", format("%{uuid_t}.16P|", uuid), uuid.string() + "|"},
        {"%P of anything else prints nothing", format("[%{uuid_t}.16P][%.16P]", 5, uuid), "[][]"},
        {"unknown annotation ignored", format("%{mask.hash}d", 5), "5"},
        {"annotation list", format("%{ public, name=x }s", "v"), "v"},
        {"annotation then flags", format("[%{public}-4d]", 1), "[1   ]"},
        {"unknown conversion kept", format("%y %d", 1), "%y 1"},
        {"trailing percent", format("50%"), "50%"},
        {"unterminated annotation", format("%{public", 1), "%{public"},
        {"missing arguments print nothing", format("a%db%sc%@d"), "abcd"},
        {"missing star argument", format("[%*d]"), "[]"},
        {"missing after present", format("%d-%d", 1), "1-"},
        {"extra arguments ignored", format("%d", 1, 2, 3), "1"},
    });
}

TEST(Format, TimeAnnotationUsesLocalTime) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(format("%{time_t}d", 86400 + 3661), "1970-01-02 01:01:01");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Format, Privacy) {
    Value secret("secret");
    struct PrivacyCase {
        const char* fmt;
        FormatArg arg;
        const char* redacted;
        const char* clear;
    };
    const PrivacyCase cases[] = {
        {"%@", secret, "<private>", "secret"},
        {"%s", "secret", "<private>", "secret"},
        {"%{private}@", secret, "<private>", "secret"},
        {"%{private}s", "secret", "<private>", "secret"},
        {"%{public}@", secret, "secret", "secret"},
        {"%{public}s", "secret", "secret", "secret"},
        {"%d", 5, "5", "5"},
        {"%{public}d", 5, "5", "5"},
        {"%{private}d", 5, "<private>", "5"},
        {"%{private}llx", 255, "<private>", "ff"},
        {"%@", nullptr, "(null)", "(null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        FormatArg args[] = {c.arg};
        EXPECT_EQ(formatV(c.fmt, args, true), c.redacted);
        EXPECT_EQ(formatV(c.fmt, args, false), c.clear);
    }
}

TEST(Format, PrivacyKeepsTheRestOfTheLine) {
    std::string shown = "public";
    auto args = makeFormatArgs(3, "bundle", shown);
    EXPECT_EQ(formatV("n=%d id=%s p=%{public}s", args, true), "n=3 id=<private> p=public");
}

TEST(Format, HugeWidthIsBounded) {
    std::string out = format("%999999999d", 1);
    EXPECT_LE(out.size(), size_t(1 << 16) + 1);
    EXPECT_EQ(out.back(), '1');
}

} // namespace
