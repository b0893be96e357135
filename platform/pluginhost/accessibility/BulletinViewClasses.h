#pragma once

#include "platform/a11y/WUObject.h"
#include "platform/foundation/Value.h"

namespace platform::pluginhost::accessibility {

// The calendar bulletin's view classes as the process that shows bulletins has them, in the
// runtime: "YCALBulletinClientView" (a view with "_titleTextAndHeader",
// "_subtitleTextAndHeader" of "YCALTextAndHeaderViewPair" and "_supplementaryTextAndHeaders"
// of "JXArray", and "layoutSubviews" "v", which puts the view's latest content in place) and
// "YCALTextAndHeaderViewPair" ("_headerLabel", "_textLabel" of "WULabel").
class BulletinViewClasses {
public:
    static constexpr const char* kViewClass = "YCALBulletinClientView";
    static constexpr const char* kPairClass = "YCALTextAndHeaderViewPair";

    static void define();
    // A view with the content in place (see A11yHostProtocol for its form).
    static a11y::WUObjectRef makeView(const Dictionary& content);
    // Content for the view's next layout; false for an object that is no bulletin view.
    static bool setContent(const a11y::WUObjectRef& view, const Dictionary& content);
    // What an assistive client reads of an element.
    static Dictionary describeElement(const a11y::WUObjectRef& element);
};

} // namespace platform::pluginhost::accessibility
