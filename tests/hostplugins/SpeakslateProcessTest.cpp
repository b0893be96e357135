// The calendar bulletin accessibility bundle in the accessibility host under svcmgr: the
// category it installs once its validations hold, and what assistive clients read of a view.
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

// What a reply holds when there is no value. For a view's elements it differs from an empty array:
// the array means the category is installed and found nothing to read, this means that it is not
// installed.
const Value kNone("(null)");
const Value kInstalled = Array{"YCALBulletinClientViewAccessibility"};

Dictionary pair(const std::string& header, const std::string& text) {
    return Dictionary{{"header", header}, {"text", text}};
}
Value label(const std::string& text) {
    return Dictionary{{"label", text}};
}
// A pair with both parts filled is read as one element, header first. When one part is empty the
// other is expected as a plain label instead.
Value aggregate(const std::string& header, const std::string& text) {
    return Dictionary{{"aggregate", Array{header, text}}};
}

// A fixture object is made for each test, and with it a device and a host. That matters because
// the bundle initialises once per host, so a test that renames members cannot affect another.
class SpeakslateProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(A11yHostBuiltBundlePath().empty());
        ASSERT_TRUE(device_
                        .addService(A11yHostServiceDefinition(A11yHostBuiltHostPath(),
                                                              A11yHostBuiltBundlePath()))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    ControlReply call(const std::string& selector, const Array& arguments, size_t replies = 1) {
        return callHost(device_, kA11yHostControlService, selector, arguments, replies);
    }
    // at(0) throws when no reply came, so a silent host fails the test here and is not mistaken
    // for an empty list.
    Value initialize() { return call("initializeBundleWithReply:", {}).values.at(0); }
    void rename(const std::string& member, const std::string& className, const std::string& to) {
        ASSERT_EQ(call("renameMember:ofClass:to:withReply:", Array{member, className, to}).values,
                  Array{kNone});
    }
    int64_t makeView(const Dictionary& content) {
        auto reply = call("makeBulletinViewWithContent:withReply:", Array{content});
        // A host that sends no reply gives -1 in place of a view number.
        return reply.values.empty() ? -1 : reply.values[0].asInt();
    }
    Value elements(int64_t view) {
        // The call is answered with two values. The first holds the elements and is returned; the
        // second is only counted.
        auto reply = call("accessibilityElementsOfView:withReply:", Array{view}, 2);
        EXPECT_EQ(reply.values.size(), 2u) << reply.err;
        return reply.values.empty() ? Value() : reply.values[0];
    }

    testsupport::Device device_;
};

TEST_F(SpeakslateProcessTest, EachHeaderAndItsTextAreOneElementTitleFirst) {
    ASSERT_EQ(initialize(), kInstalled);
    struct Case {
        const char* name;
        Dictionary content;
        Array expected;
    };
    // Elements are expected in the order title, subtitle, supplementary pairs. An empty pair adds
    // no element, and a missing title does not hold back the pairs after it.
    const Case cases[] = {
        {"title, subtitle and three supplementary pairs",
         {{"title", pair("Lunch", "12:00")},
          {"subtitle", pair("Where", "Canteen")},
          {"supplementary",
           Array{pair("Notes", "Bring cake"), pair("Invitees", "3"), pair("Alert", "5 min")}}},
         {aggregate("Lunch", "12:00"), aggregate("Where", "Canteen"),
          aggregate("Notes", "Bring cake"), aggregate("Invitees", "3"),
          aggregate("Alert", "5 min")}},
        {"a header alone", {{"title", pair("Lunch", "")}}, {label("Lunch")}},
        {"a text alone", {{"subtitle", pair("", "Canteen")}}, {label("Canteen")}},
        {"both empty", {{"title", pair("", "")}, {"supplementary", Array{pair("", "")}}}, {}},
        {"a view lacking its title pair",
         {{"subtitle", pair("Where", "Canteen")}, {"supplementary", Array{pair("Notes", "")}}},
         {aggregate("Where", "Canteen"), label("Notes")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is made after initialisation, so its first layout already runs with the
        // category installed.
        EXPECT_EQ(elements(makeView(c.content)), Value(c.expected));
    }
}

TEST_F(SpeakslateProcessTest, TheElementsAreRebuiltAtEachLayout) {
    ASSERT_EQ(initialize(), kInstalled);
    // The second call repeats the first one's answer and adds no second entry to the list.
    ASSERT_EQ(initialize(), kInstalled) << "installed once";
    int64_t view = makeView({{"title", pair("Lunch", "12:00")}});
    EXPECT_EQ(elements(view), Value(Array{aggregate("Lunch", "12:00")}));
    // Changes the content without a layout. The old element must still be read next, which shows
    // that the list is built at layout and not when it is asked for.
    ASSERT_EQ(call("setContent:ofView:withReply:",
                   Array{Dictionary{{"title", pair("Dinner", "")},
                                    {"supplementary", Array{pair("Notes", "Wine")}}},
                         view})
                  .values,
              Array{kNone});
    EXPECT_EQ(elements(view), Value(Array{aggregate("Lunch", "12:00")})) << "cached until layout";
    ASSERT_EQ(call("layoutView:withReply:", Array{view}).values, Array{kNone});
    // One element becomes two: "Dinner" has no text and is a label, while "Notes" and "Wine" form
    // an aggregate.
    EXPECT_EQ(elements(view), Value(Array{label("Dinner"), aggregate("Notes", "Wine")}));
}

// Does not use the fixture, because each row needs a host whose bundle has not initialised yet.
// The device is therefore made inside the loop.
TEST(SpeakslateValidationProcessTest, AMissingMemberLeavesTheCategoryOut) {
    struct Case {
        const char* member;
        const char* className;
    };
    const Case cases[] = {
        {"_textLabel", "YCALTextAndHeaderViewPair"},
        {"_headerLabel", "YCALTextAndHeaderViewPair"},
        {"layoutSubviews", "YCALBulletinClientView"},
        {"_titleTextAndHeader", "YCALBulletinClientView"},
        {"_subtitleTextAndHeader", "YCALBulletinClientView"},
        {"_supplementaryTextAndHeaders", "YCALBulletinClientView"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        testsupport::Device device;
        ASSERT_TRUE(device
                        .addService(A11yHostServiceDefinition(A11yHostBuiltHostPath(),
                                                              A11yHostBuiltBundlePath()))
                        .ok());
        ASSERT_TRUE(device.start().ok());
        auto host = [&](const std::string& selector, const Array& args, size_t replies = 1) {
            return callHost(device, kA11yHostControlService, selector, args, replies);
        };
        // The rename has to come before initialisation, which is when members are looked up. For
        // the first row "_textLabel" becomes "_textLabelRenamed", and the validation no longer
        // finds it.
        ASSERT_EQ(host("renameMember:ofClass:to:withReply:",
                       Array{c.member, c.className, std::string(c.member) + "Renamed"})
                      .values,
                  Array{kNone});
        // One missing member is enough to leave the list of installed categories empty.
        EXPECT_EQ(host("initializeBundleWithReply:", {}).values, Array{Value(Array{})});
        // The view can still be made without the category. Its number, the only value in the
        // reply, is passed on unchanged as the argument of the next call.
        auto view = host("makeBulletinViewWithContent:withReply:",
                         Array{Dictionary{{"title", pair("Lunch", "12:00")}}});
        ASSERT_EQ(view.values.size(), 1u) << view.err;
        EXPECT_EQ(host("accessibilityElementsOfView:withReply:", view.values, 2).values.at(0),
                  kNone);
    }
}

TEST_F(SpeakslateProcessTest, ASecondInitialisationDoesNothing) {
    // Makes the first initialisation fail its validation, so the attempt is used up with nothing
    // installed.
    rename("_textLabel", "YCALTextAndHeaderViewPair", "_bodyLabel");
    EXPECT_EQ(initialize(), Value(Array{}));
    // The member is back, but the bundle initialised once already.
    rename("_bodyLabel", "YCALTextAndHeaderViewPair", "_textLabel");
    EXPECT_EQ(initialize(), Value(Array{}));
    // Holds the failed first attempt against a real view: with the member back in place, its
    // elements are still not provided.
    EXPECT_EQ(elements(makeView({{"title", pair("Lunch", "12:00")}})), kNone);
}

} // namespace
