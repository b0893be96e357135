// The accessibility runtime: validations of classes, members and methods; safe categories
// that wrap a method or add one, installed only when their validations hold; safe member
// access; associated objects; the validation manager's order.
#include "platform/a11y/QYValidationManager.h"
#include "platform/a11y/WUAccessibilityAggregateElement.h"
#include "platform/a11y/WURuntime.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::a11y;

// The tests share this one runtime, so each test that defines classes passes define() a prefix of
// its own, such as "Val" or "Cat". Reusing a prefix would mix up the classes and categories of two
// tests.
WURuntime& runtime() {
    return WURuntime::shared();
}

// "<prefix>View" (a WUView with "_pair" of type "<prefix>Pair" and "layoutSubviews" "v",
// which appends "original" to `calls`) and "<prefix>Pair" (a JXObject with "_label").
struct Classes {
    std::shared_ptr<WUClass> view, pair;
};

// The method keeps the pointer, not a copy of the vector, so the vector must outlive the last
// layoutSubviews sent to these views. With the default null the method runs without recording.
Classes define(const std::string& prefix, std::vector<std::string>* calls = nullptr) {
    Classes c;
    c.pair = runtime().defineClass(prefix + "Pair", "JXObject");
    c.pair->addIvar("_label", "WULabel");
    c.view = runtime().defineClass(prefix + "View", "WUView");
    c.view->addIvar("_pair", prefix + "Pair");
    c.view->addMethod("layoutSubviews", "v", [calls](WUObject&) {
        if (calls)
            calls->push_back("original");
        return nullptr;
    });
    return c;
}

// Wraps layoutSubviews (appending "category" after the original) and adds
// accessibilityElements, once its target has "_pair" of the pair class.
class RecordingCategory : public WUAccessibilitySafeCategory {
public:
    // Unlike in define(), calls may not be null: the wrapper appends to it unchecked. It must also
    // outlive every use of the wrapped method.
    RecordingCategory(std::string prefix, std::vector<std::string>* calls)
        : prefix_(std::move(prefix)), calls_(calls) {}
    // This is the name that installSafeCategory looks up: prefix "Cat" gives
    // "CatViewAccessibility", aimed at the class "CatView".
    std::string safeCategoryName() const override { return prefix_ + "ViewAccessibility"; }
    std::string safeCategoryTargetClassName() const override { return prefix_ + "View"; }
    // The check covers the member that the added method reads. If "_pair" is renamed or changes
    // type, it returns false and install() must not run.
    bool performValidations(QYValidations& v) override {
        return v.validateClassHasInstanceVariable(prefix_ + "View", "_pair", prefix_ + "Pair");
    }
    void install(WUClass& target) override {
        // The pointer is copied to a local so that the lambdas capture it and not this; the
        // installed method then does not depend on the category object staying alive.
        auto* calls = calls_;
        // The target hands over the current implementation and takes back its replacement. The
        // wrapper holds on to the original and calls it first, which gives the order "original",
        // "category".
        target.replaceMethod("layoutSubviews", [calls](WUImp original) -> WUImp {
            return [original, calls](WUObject& self) {
                original(self);
                calls->push_back("category");
                return nullptr;
            };
        });
        target.addMethod("accessibilityElements", "@",
                         [](WUObject& self) { return self.safeValueForKey("_pair"); });
    }

private:
    std::string prefix_;
    std::vector<std::string>* calls_;
};

TEST(A11yRuntimeTest, ValidationsOfAClassAMemberAndAMethodEachPassAndFail) {
    define("Val");
    // Declares nothing of its own, so a member found through it must come from ValView.
    auto sub = runtime().defineClass("ValSubView", "ValView");
    ASSERT_TRUE(sub);
    // The name labels a failure, and passes is the expected result both of the single check and of
    // the collected one.
    struct Case {
        const char* name;
        std::function<bool(QYValidations&)> check;
        bool passes;
    };
    const Case cases[] = {
        {"a class", [](QYValidations& v) { return v.validateClass("ValPair"); }, true},
        {"a missing class", [](QYValidations& v) { return v.validateClass("ValNone"); }, false},
        {"a member of its type",
         [](QYValidations& v) {
             return v.validateClassHasInstanceVariable("ValPair", "_label", "WULabel");
         },
         true},
        {"a member of another type",
         [](QYValidations& v) {
             // The member exists but has another type, so a check that compared names alone would
             // wrongly pass.
             return v.validateClassHasInstanceVariable("ValPair", "_label", "JXArray");
         },
         false},
        {"a missing member",
         [](QYValidations& v) {
             return v.validateClassHasInstanceVariable("ValPair", "_text", "WULabel");
         },
         false},
        {"a member of a superclass",
         [](QYValidations& v) {
             return v.validateClassHasInstanceVariable("ValSubView", "_pair", "ValPair");
         },
         true},
        {"a method of its signature",
         [](QYValidations& v) {
             return v.validateClassHasInstanceMethod("ValView", "layoutSubviews", "v");
         },
         true},
        {"a method of another signature",
         [](QYValidations& v) {
             return v.validateClassHasInstanceMethod("ValView", "layoutSubviews", "@");
         },
         false},
        {"a missing method",
         [](QYValidations& v) {
             return v.validateClassHasInstanceMethod("ValView", "drawRect", "v");
         },
         false},
        {"a method of a missing class",
         [](QYValidations& v) {
             return v.validateClassHasInstanceMethod("ValNone", "layoutSubviews", "v");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, because allPassed() sums up the checks made on it and one
        // failure would carry over to the cases that follow.
        QYValidations v;
        EXPECT_EQ(c.check(v), c.passes);
        EXPECT_EQ(v.allPassed(), c.passes);
    }
    // A renamed member no longer validates.
    ASSERT_TRUE(runtime().classNamed("ValPair")->renameIvar("_label", "_title"));
    QYValidations v;
    EXPECT_FALSE(v.validateClassHasInstanceVariable("ValPair", "_label", "WULabel"));
    EXPECT_TRUE(v.validateClassHasInstanceVariable("ValPair", "_title", "WULabel"));
}

TEST(A11yRuntimeTest, AnInstalledCategoryRunsAfterTheOriginalAndAddsItsMethod) {
    std::vector<std::string> calls;
    auto classes = define("Cat", &calls);
    runtime().registerSafeCategory(std::make_shared<RecordingCategory>("Cat", &calls));
    // Made before the category is installed, on purpose: the same object must gain the new
    // behaviour afterwards, not just views created later.
    auto view = runtime().makeObject("CatView");
    // Shows that the method is not there beforehand, so the later success can be credited to the
    // category.
    EXPECT_FALSE(view->respondsToSelector("accessibilityElements"));

    ASSERT_TRUE(installSafeCategory("CatViewAccessibility", true));
    EXPECT_EQ(classes.view->categories(), std::vector<std::string>{"CatViewAccessibility"});
    view->send("layoutSubviews");
    EXPECT_EQ(calls, (std::vector<std::string>{"original", "category"}));
    // The method keeps its signature, so the category's own check still holds.
    EXPECT_EQ(classes.view->method("layoutSubviews")->signature, "v");
    auto pair = runtime().makeObject("CatPair");
    view->setMember("_pair", pair);
    // Compares object references, so the very object stored in "_pair" must come back.
    EXPECT_EQ(view->send("accessibilityElements"), pair);
    EXPECT_FALSE(installSafeCategory("NoSuchCategory", true));
}

TEST(A11yRuntimeTest, ACategoryWhoseValidationFailsLeavesItsTargetAsItWas) {
    std::vector<std::string> calls;
    auto classes = define("Bad", &calls);
    // Renamed before the installation, so the category's check for "_pair" finds no such member.
    classes.view->renameIvar("_pair", "_pairs");
    runtime().registerSafeCategory(std::make_shared<RecordingCategory>("Bad", &calls));
    EXPECT_FALSE(installSafeCategory("BadViewAccessibility", true));
    auto view = runtime().makeObject("BadView");
    view->send("layoutSubviews");
    // Neither half of install() may have taken effect: the wrapper would have added "category"
    // here, and the added method would answer to its selector below.
    EXPECT_EQ(calls, std::vector<std::string>{"original"});
    EXPECT_FALSE(view->respondsToSelector("accessibilityElements"));
    EXPECT_TRUE(classes.view->categories().empty());
}

TEST(A11yRuntimeTest, MembersAreReachedOnlyUnderTheirDeclaredNames) {
    define("Safe");
    auto view = runtime().makeObject("SafeView");
    auto pair = runtime().makeObject("SafePair");
    view->setMember("_pair", pair);
    // Storing under an undeclared name is tolerated; it is the safe read below that must come back
    // empty.
    view->setMember("_undeclared", pair);
    EXPECT_EQ(view->safeValueForKey("_pair"), pair);
    EXPECT_FALSE(view->safeValueForKey("_undeclared"));
    // An unknown selector yields null instead of stopping the program.
    EXPECT_FALSE(view->send("noSuchMethod"));
    std::vector<WUObjectRef> list;
    // The missing member reads as null and the helper skips it, so the list ends up with one
    // entry, not two.
    WUSafelyAddObject(list, view->safeValueForKey("_missing"));
    WUSafelyAddObject(list, pair);
    EXPECT_EQ(list, std::vector<WUObjectRef>{pair});
}

TEST(A11yRuntimeTest, AnAssociatedObjectLivesPerObjectAndKey) {
    define("Assoc");
    // The addresses serve as keys, not the values: both are 0 and must still count as different.
    // Being static, they keep their addresses for the whole run.
    static const char kElements = 0, kOther = 0;
    auto a = runtime().makeObject("AssocView"), b = runtime().makeObject("AssocView");
    auto first = runtime().makeObject("JXArray"), second = runtime().makeObject("JXArray");
    a->setAssociatedObject(&kElements, first);
    b->setAssociatedObject(&kElements, second);
    EXPECT_EQ(a->associatedObject(&kElements), first);
    EXPECT_EQ(b->associatedObject(&kElements), second);
    EXPECT_FALSE(a->associatedObject(&kOther));
    // Storing null removes the association. It is done on one view so that the other, using the
    // same key, can be seen to keep its object.
    a->setAssociatedObject(&kElements, nullptr);
    EXPECT_FALSE(a->associatedObject(&kElements));
    EXPECT_EQ(b->associatedObject(&kElements), second);

    // An aggregate element does not keep its container alive.
    auto element = std::make_shared<WUAccessibilityAggregateElement>(
        runtime().classNamed(WUAccessibilityAggregateElement::kClassName), b,
        std::vector<WUObjectRef>{first, second});
    // The view now owns the element and the element refers back to the view. If that reference
    // were a strong one, the two would keep each other alive and the weak pointer below would
    // never expire.
    b->setAssociatedObject(&kOther, element);
    EXPECT_EQ(element->container(), b);
    std::weak_ptr<WUObject> gone = b;
    b.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(element->container());
    // The local variable keeps the element alive after its container is gone, and it still has
    // both objects it represents.
    EXPECT_EQ(element->representedElements().size(), 2u);
}

TEST(A11yRuntimeTest, TheManagerStopsAtTheFirstHandlerThatSaysNo) {
    struct Case {
        bool validations, pre;
        bool installed;
    };
    for (const auto& c :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        std::vector<std::string> order;
        // Starts as the opposite of what is expected, so the comparison below fails if the last
        // handler is never called.
        bool outcome = !c.installed;
        // Each of the first two handlers uses the comma operator to record its name and then
        // return the answer chosen by the case.
        bool result = QYValidationManager::sharedInstance().performValidations(
            [&] { return order.push_back("validations"), c.validations; },
            [&] { return order.push_back("pre"), c.pre; },
            [&](bool ok) { order.push_back("post"), outcome = ok; },
            [&] { order.push_back("install"); });
        EXPECT_EQ(result, c.installed);
        EXPECT_EQ(outcome, c.installed);
        // The order expected is validations, pre, install, post when both agree; validations, post
        // when the first refuses; and validations, pre, post when the second does. The post
        // handler runs in all three cases.
        std::vector<std::string> expected{"validations"};
        if (c.validations)
            expected.push_back("pre");
        if (c.installed)
            expected.push_back("install");
        expected.push_back("post");
        EXPECT_EQ(order, expected);
    }
    EXPECT_TRUE(QYPerformValidationChecks());
}

} // namespace
