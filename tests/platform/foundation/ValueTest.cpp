/*
 * Pins down how Value compares, prints and converts, how typed lookups in a Dictionary treat a
 * wrong type, which date texts parse, and how long a shared descriptor stays open. Most tests walk
 * a table or a single dictionary; the descriptor test watches the kernel's view through fcntl.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Value.h"

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

TEST(Value, NumbersCompareByValueAcrossTypes) {
    EXPECT_EQ(Value(5), Value(uint64_t(5)));
    EXPECT_EQ(Value(2.0), Value(2));
    // Both hold the same 64 bits, so the comparison has to take the sign into account.
    EXPECT_NE(Value(-1), Value(UINT64_MAX));
    EXPECT_NE(Value(true), Value(1)); // a boolean is not a number of the same value
    EXPECT_NE(Value("1"), Value(1));
}

// A string is bare at the top level but quoted inside a container when it has a space, and
// dictionary entries print in key order whatever order they were given in.
TEST(Value, DescriptionForObjectConversion) {
    struct Case {
        const char* name;
        Value value;
        const char* text;
    } cases[] = {
        {"string bare", Value("hello world"), "hello world"},
        {"int", Value(-42), "-42"},
        {"uint", Value(UINT64_MAX), "18446744073709551615"},
        {"double", Value(0.1), "0.1"},
        {"null", Value(), "<null>"},
        {"data", Value(Data{0xde, 0xad}), "{length = 2, bytes = 0xdead}"},
        {"array", Value(Array{1, "a b"}), "(\n    1,\n    \"a b\"\n)"},
        {"dictionary", Value(Dictionary{{"b", 2}, {"a", Dictionary{{"x", "y"}}}}),
         "{\n    a = {\n        x = y;\n    };\n    b = 2;\n}"},
        {"date", Value(Date(0)), "2001-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.description(), c.text);
    }
}

TEST(Value, MissingKeysAndWrongTypesAnswerDefaults) {
    Value d = Dictionary{{"n", 3}};
    EXPECT_EQ(d.find("missing"), nullptr);
    EXPECT_EQ(Value(3).find("n"), nullptr);
    EXPECT_EQ(Value(3).asString(), "");
    EXPECT_EQ(Value("x").asInt(), 0);
    // Out of range for int64_t, where a plain cast would be undefined; the answer is clamped
    // instead.
    EXPECT_EQ(Value(1e300).asInt(), INT64_MAX);
}

TEST(Value, TypedGetCountsOtherTypesAsAbsent) {
    Dictionary d{{"s", "x"},     {"n", 3},          {"u", uint64_t(UINT64_MAX)},
                 {"b", true},    {"r", 1.5},        {"a", Array{1}},
                 {"null", Null()}, {"data", Data{7}}};
    EXPECT_EQ(*get<std::string>(d, "s"), "x");
    EXPECT_EQ(get<std::string>(d, "n"), nullptr);
    // Integers come back in an optional, while strings, booleans, doubles and containers come back
    // as pointers that are null when absent.
    EXPECT_EQ(get<int64_t>(d, "n"), 3);
    EXPECT_EQ(get<uint64_t>(d, "u"), UINT64_MAX);
    EXPECT_EQ(get<int64_t>(d, "u"), -1); // wraps as asInt does
    EXPECT_EQ(get<int64_t>(d, "b"), std::nullopt);
    EXPECT_EQ(get<int64_t>(d, "r"), std::nullopt);
    EXPECT_EQ(*get<bool>(d, "b"), true);
    EXPECT_EQ(get<bool>(d, "n"), nullptr);
    EXPECT_EQ(*get<double>(d, "r"), 1.5);
    EXPECT_EQ(get<double>(d, "n"), nullptr);
    EXPECT_EQ(get<Array>(d, "a")->size(), 1u);
    EXPECT_EQ(get<Dictionary>(d, "a"), nullptr);
    EXPECT_EQ(*get<Data>(d, "data"), Data{7});
    EXPECT_EQ(get<Data>(d, "missing"), nullptr);
    // A stored null counts as absent even when any Value is asked for.
    EXPECT_EQ(get<Value>(d, "null"), nullptr);
    EXPECT_EQ(*get<Value>(d, "r"), Value(1.5));
    EXPECT_EQ(getOr<std::string>(d, "n", "none"), "none");
    EXPECT_EQ(getOr(d, "b", false), true);
}

// Seconds count from 2001-01-01 UTC: Unix time 1709251198 less 978307200 gives 730943998 for the
// 2024 leap day. 2000 was a leap year and 1900 was not, so only one of those two 29 Februaries
// parses.
TEST(Date, Iso8601AcceptsOnlyTheWholeSecondUtcForm) {
    struct Case {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {
        {"2001-01-01T00:00:00Z", true, 0},
        {"2024-02-29T23:59:58Z", true, 730943998},
        {"1969-07-20T20:17:40Z", true, -992490140},
        {"2000-02-29T12:00:00Z", true, -26481600},
        {"1900-02-29T00:00:00Z", false, 0},
        {"2001-01-01T00:00:60Z", false, 0},
        {"2001-13-01T00:00:00Z", false, 0},
        {"2001-01-01", false, 0},
        {"2001-01-01T00:00:00", false, 0},
        {"2001-02-31T00:00:00Z", false, 0},
        {"2001-01-01T24:00:00Z", false, 0},
        {"2001-01-01T00:00:00Zjunk", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Date d;
        ASSERT_EQ(Date::parseIso8601(c.text, d), c.ok);
        if (c.ok) {
            EXPECT_EQ(d.secondsSinceReference(), c.seconds);
            EXPECT_EQ(d.iso8601(), c.text);
        }
    }
}

TEST(FileDescriptor, StaysOpenUntilTheLastCopyGoes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    {
        FileDescriptor a(fds[0]);
        Value carried(a);
        EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);
        // Drops the first owner; the copy inside the Value must keep the descriptor open.
        a = FileDescriptor();
        EXPECT_NE(::fcntl(carried.asFd().get(), F_GETFD), -1);
    }
    // Both owners are gone, so fcntl fails on the closed number.
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
}
