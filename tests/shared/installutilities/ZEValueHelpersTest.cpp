#include "shared/installutilities/ZEValueHelpers.h"

#include <gtest/gtest.h>

using platform::Array;
using platform::Dictionary;
using platform::Value;
using shared::ZEClass;

namespace {

TEST(ZEValueHelpers, ArrayifyThing) {
    struct Case {
        const char* name;
        Value object;
        ZEClass cls;
        Value expected;
    };
    const Case cases[] = {
        {"null", Value(), ZEClass::String, Value()},
        {"string becomes one element", Value("a"), ZEClass::String, Array{"a"}},
        {"array of strings is itself", Array{"a", "b"}, ZEClass::String, Array{"a", "b"}},
        {"array with a number member", Array{"a", 1}, ZEClass::String, Value()},
        {"empty array is itself", Array{}, ZEClass::String, Array{}},
        {"number of another class", Value(3), ZEClass::String, Value()},
        {"boolean is a number", Value(true), ZEClass::Number, Array{true}},
        {"dictionary of the class", Dictionary{{"k", 1}}, ZEClass::Dictionary,
         Array{Dictionary{{"k", 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shared::ZEArrayifyThing(c.object, c.cls), c.expected);
    }
}

TEST(ZEValueHelpers, ArrayifyThingOfASet) {
    Value strings = shared::ZEArrayifyThing(shared::ZESet{{"x", "y"}}, ZEClass::String);
    ASSERT_TRUE(strings.isArray());
    EXPECT_EQ(strings.count(), 2u);
    EXPECT_TRUE(shared::ZEArrayifyThing(shared::ZESet{{"x", 2}}, ZEClass::String).isNull());
}

TEST(ZEValueHelpers, BooleanValue) {
    struct Case {
        const char* name;
        Value object;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"number 0 with default true", Value(0), true, false},
        {"number 2", Value(2), false, true},
        {"false", Value(false), true, false},
        {"true", Value(true), false, true},
        {"double 0.5", Value(0.5), false, true},
        {"string YES keeps default", Value("YES"), false, false},
        {"string 0 keeps default", Value("0"), true, true},
        {"null keeps default", Value(), true, true},
        {"array keeps default", Array{1}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shared::ZEBooleanValue(c.object, c.defaultValue), c.expected);
    }
}

TEST(ZEValueHelpers, ArrayContainsOnlyClass) {
    EXPECT_TRUE(shared::ZEArrayContainsOnlyClass(Array{}, ZEClass::String));
    EXPECT_TRUE(shared::ZEArrayContainsOnlyClass(Value(), ZEClass::String));
    EXPECT_TRUE(shared::ZEArrayContainsOnlyClass(Array{"a", "b"}, ZEClass::String));
    EXPECT_FALSE(shared::ZEArrayContainsOnlyClass(Array{"a", Array{}}, ZEClass::String));
    EXPECT_TRUE(shared::ZEArrayContainsOnlyClass(Array{1, true, 2.5}, ZEClass::Number));
}

TEST(ZEValueHelpers, StringifyObject) {
    EXPECT_FALSE(shared::ZEStringifyObject(Value()).has_value());
    EXPECT_EQ(shared::ZEStringifyObject(Value("text")), "text");
    EXPECT_EQ(shared::ZEStringifyObject(Value(42)), "42");
}

} // namespace
