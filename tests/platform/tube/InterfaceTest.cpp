/*
 * Checks how the tube layer judges typed values and carries errors. Single values are matched
 * against parameter types first, then a whole argument list against a method found by its
 * selector. Method tables that contradict themselves must end the process, so those run in death
 * tests. Errors are turned into a value and back, and values that are not errors must give
 * nothing.
 */
#include "platform/tube/Interface.h"

#include "platform/tube/ErrorCoding.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace platform::tube {
namespace {

TEST(Interface, ArgumentTypesAreChecked) {
    FileDescriptor fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    struct Case {
        Param param;
        Value value;
        bool matches;
    };
    // Matching is not symmetric: an integer is taken for a Double, but 1.5 is not taken for an
    // Integer, and 1 is no Bool. Null passes for a nullable String, an Error and nothing narrower:
    // a plain String refuses it.
    const Case cases[] = {
        {ArgType::Integer, Value(int64_t(-1)), true},
        {ArgType::Integer, Value(uint64_t(1)), true},
        {ArgType::Integer, Value(1.5), false},
        {ArgType::Integer, Value(true), false},
        {ArgType::Double, Value(int64_t(2)), true},
        {ArgType::Bool, Value(1), false},
        {ArgType::String, Value(), false},
        {nullable(ArgType::String), Value(), true},
        {ArgType::Fd, Value(fd), true},
        {ArgType::Fd, Value(int64_t(3)), false},
        {ArgType::Error, Value(), true},
        {ArgType::Error, errorToValue(Error::posix(22)), true},
        {ArgType::Error, Value(Dictionary{{"domain", 1}}), false},
        {ArgType::Any, Value(Array{}), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Interface::matches(cases[i].param, cases[i].value), cases[i].matches);
    }

    // The selector has three colons for two arguments and a reply block, so the reply counts as a
    // part of its own. checkArguments below is given the two arguments without it.
    auto iface = Interface::withProtocol(
        "P", {Method::withReply("take:and:reply:", {ArgType::String, ArgType::Integer}, {})});
    const Method* m = iface->find("take:and:reply:");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(Interface::checkArguments(*m, {"s", 1}).ok());
    EXPECT_FALSE(Interface::checkArguments(*m, {"s"}).ok());
    EXPECT_FALSE(Interface::checkArguments(*m, {1, 1}).ok());
    EXPECT_EQ(iface->find("take:and:"), nullptr);
}

TEST(InterfaceDeathTest, ATableWhoseSelectorsDoNotMatchStopsAtOnce) {
    // The threadsafe style runs the test binary afresh for the dying child instead of going on
    // from a bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One colon cannot cover both the Bool and the reply: the selector would need two.
    EXPECT_DEATH(Interface::withProtocol("P", {Method::withReply("get:", {ArgType::Bool}, {})}),
                 "does not match");
    // Each entry is well formed alone, one colon for one argument, so the repetition is what stops
    // it.
    EXPECT_DEATH(Interface::withProtocol("P", {Method::oneWay("a:", {ArgType::Bool}),
                                               Method::oneWay("a:", {ArgType::Bool})}),
                 "appears twice");
}

TEST(ErrorCoding, ErrorsCrossWithDomainCodeDetailsAndUnderlyingError) {
    Error inner = Error::posix(5, "disk");
    Error outer("SomeDomain", 900, {{kErrorDescriptionKey, "outer"}},
                std::make_shared<const Error>(inner));
    auto back = errorFromValue(errorToValue(outer));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->domain(), "SomeDomain");
    EXPECT_EQ(back->code(), 900);
    EXPECT_EQ(back->localizedDescription(), "outer");
    ASSERT_TRUE(back->underlyingError());
    EXPECT_EQ(back->underlyingError()->code(), 5);
    EXPECT_FALSE(errorFromValue(Value()));
    // A dictionary with a domain but no code is not enough to make an error.
    EXPECT_FALSE(errorFromValue(Value(Dictionary{{"domain", "d"}})));
}

} // namespace
} // namespace platform::tube
