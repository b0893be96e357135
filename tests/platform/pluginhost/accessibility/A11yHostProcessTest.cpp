// The accessibility host on a device: svcmgr starts it with a dummy bundle; signed test
// clients initialise it, make and lay out bulletin views and read what assistive clients would.
#include "platform/pluginhost/accessibility/A11yHostProtocol.h"
#include "platform/pluginhost/accessibility/launch/A11yHostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::pluginhost::accessibility;
using namespace pluginhosttest;
using platform::Array;
using platform::Dictionary;
using platform::Value;

const Value kNone("(null)");

Dictionary pair(const std::string& header, const std::string& text) {
    return Dictionary{{"header", header}, {"text", text}};
}
Value label(const std::string& text) {
    return Dictionary{{"label", text}};
}
Value aggregate(const std::string& header, const std::string& text) {
    return Dictionary{{"aggregate", Array{header, text}}};
}

class A11yHostProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_
                        .addService(A11yHostServiceDefinition(
                            A11yHostBuiltHostPath(), DUMMY_BULLETIN_GLUE, "DummyBulletinGlue"))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    ControlReply call(const std::string& selector, const Array& arguments, size_t replies = 1,
                      Caller caller = Caller::Entitled) {
        return callHost(device_, kA11yHostControlService, selector, arguments, replies, caller);
    }
    Value initialize() { return call("initializeBundleWithReply:", {}).values.at(0); }
    int64_t makeView(const Dictionary& content) {
        auto reply = call("makeBulletinViewWithContent:withReply:", Array{content});
        return reply.values.empty() ? -1 : reply.values[0].asInt();
    }
    Value elements(int64_t view) {
        auto reply = call("accessibilityElementsOfView:withReply:", Array{view}, 2);
        EXPECT_EQ(reply.values.size(), 2u) << reply.err;
        return reply.values.empty() ? Value() : reply.values[0];
    }

    testsupport::Device device_;
};

TEST_F(A11yHostProcessTest, EachHeaderAndItsTextAreReadAsOneElement) {
    const Value installed = Array{"YCALBulletinClientViewAccessibility"};
    ASSERT_EQ(initialize(), installed);
    // Once a process.
    EXPECT_EQ(initialize(), installed);
    struct Case {
        const char* name;
        Dictionary content;
        Array expected;
    };
    const Case cases[] = {
        {"title and subtitle with three supplementary pairs",
         {{"title", pair("Lunch", "12:00")},
          {"subtitle", pair("Where", "Canteen")},
          {"supplementary",
           Array{pair("Notes", "Bring cake"), pair("Invitees", "3"), pair("Alert", "5 min")}}},
         {aggregate("Lunch", "12:00"), aggregate("Where", "Canteen"),
          aggregate("Notes", "Bring cake"), aggregate("Invitees", "3"),
          aggregate("Alert", "5 min")}},
        {"a pair without text gives its header", {{"title", pair("Lunch", "")}}, {label("Lunch")}},
        {"a pair without header gives its text",
         {{"subtitle", pair("", "Canteen")}},
         {label("Canteen")}},
        {"a pair with neither gives nothing", {{"title", pair("", "")}}, {}},
        {"no pairs", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elements(makeView(c.content)), Value(c.expected));
    }
}

TEST_F(A11yHostProcessTest, ALayoutRebuildsAfterTheOriginalAndEachViewKeepsItsOwnList) {
    ASSERT_NE(initialize(), Value(Array{}));
    int64_t first = makeView({{"title", pair("Lunch", "12:00")}});
    int64_t second = makeView({{"title", pair("Gym", "18:00")}});
    EXPECT_EQ(elements(first), Value(Array{aggregate("Lunch", "12:00")}));
    EXPECT_EQ(elements(second), Value(Array{aggregate("Gym", "18:00")}));

    // New content shows at the next layout, whose original part puts it in place: the list
    // follows only when the category rebuilds after it.
    ASSERT_EQ(call("setContent:ofView:withReply:",
                   Array{Dictionary{{"title", pair("Dinner", "")}}, first})
                  .values,
              Array{kNone});
    EXPECT_EQ(elements(first), Value(Array{aggregate("Lunch", "12:00")}));
    ASSERT_EQ(call("layoutView:withReply:", Array{first}).values, Array{kNone});
    EXPECT_EQ(elements(first), Value(Array{label("Dinner")}));
    EXPECT_EQ(elements(second), Value(Array{aggregate("Gym", "18:00")}));

    auto missing = call("layoutView:withReply:", Array{int64_t(99)});
    ASSERT_EQ(missing.values.size(), 1u) << missing.err;
    EXPECT_NE(errorIn(missing.values[0]), "");
}

TEST_F(A11yHostProcessTest, ARenamedMemberKeepsTheCategoryOutAndTheViewAsItWas) {
    ASSERT_EQ(call("renameMember:ofClass:to:withReply:",
                   Array{"_textLabel", "YCALTextAndHeaderViewPair", "_bodyLabel"})
                  .values,
              Array{kNone});
    EXPECT_EQ(initialize(), Value(Array{}));
    int64_t view = makeView({{"title", pair("Lunch", "12:00")}});
    EXPECT_EQ(elements(view), kNone);
    EXPECT_EQ(call("layoutView:withReply:", Array{view}).values, Array{kNone});

    auto unknown = call("renameMember:ofClass:to:withReply:",
                        Array{"_nothing", "YCALBulletinClientView", "_x"});
    ASSERT_EQ(unknown.values.size(), 1u) << unknown.err;
    EXPECT_NE(errorIn(unknown.values[0]), "");
}

TEST_F(A11yHostProcessTest, ACallerWithoutTheEntitlementIsRefused) {
    auto refused = call("initializeBundleWithReply:", {}, 1, Caller::NotEntitled);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE((refused.out + refused.err).find("not entitled"), std::string::npos)
        << refused.out << refused.err;
    // Nothing was initialised by the refused call.
    int64_t view = makeView({{"title", pair("Lunch", "12:00")}});
    EXPECT_EQ(elements(view), kNone);
}

} // namespace
