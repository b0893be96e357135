#pragma once

#include "platform/a11y/WUAccessibilitySafeCategory.h"
#include "platform/a11y/WUObject.h"

// The calendar bulletin view as assistive clients read it: each header with its text as one
// element when both have text. Installed on "YCALBulletinClientView" once the members it reads
// are there; each view keeps its list, rebuilt after every layout pass.
class YCALBulletinClientViewAccessibility : public platform::a11y::WUAccessibilitySafeCategory {
public:
    static constexpr const char* kName = "YCALBulletinClientViewAccessibility";

    std::string safeCategoryName() const override { return kName; }
    std::string safeCategoryTargetClassName() const override { return "YCALBulletinClientView"; }
    bool performValidations(platform::a11y::QYValidations& validations) override;
    void install(platform::a11y::WUClass& target) override;

    // The instance methods the category gives the view.
    static platform::a11y::WUObjectRef accessibilityElements(platform::a11y::WUObject& view);
    static void _accessibilityReloadAccessibilityElements(platform::a11y::WUObject& view);
    static platform::a11y::WUObjectRef _cachedAccessibilityElements(platform::a11y::WUObject& view);
    static void _accessibilitySetCachedAccessibilityElements(platform::a11y::WUObject& view,
                                                             platform::a11y::WUObjectRef elements);
};
