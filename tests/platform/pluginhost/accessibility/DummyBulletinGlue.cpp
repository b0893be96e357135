// An accessibility bundle for the accessibility host's tests, on its own copy of the runtime
// library (which finds the host's runtime). Initialised once, it installs a safe category on
// the bulletin view class after validating the pair class, its two labels, the view's
// layoutSubviews ("v") and its title member. The category keeps each view's elements as an
// associated object: per pair (title, subtitle, each supplementary one), one aggregate of
// header and text when both have text, else whichever has; rebuilt after each layout.
#include "platform/a11y/QYValidationManager.h"
#include "platform/a11y/WUAccessibilityAggregateElement.h"
#include "platform/a11y/WUAccessibilityBundle.h"
#include "platform/a11y/WURuntime.h"

#include <mutex>

namespace {

using namespace platform::a11y;

constexpr const char* kView = "YCALBulletinClientView";
constexpr const char* kPair = "YCALTextAndHeaderViewPair";
const char kElementsKey = 0;

bool hasText(const WUObjectRef& label) {
    return label && !label->text().value_or("").empty();
}

void addPair(WUObject& view, const WUObjectRef& pair, std::vector<WUObjectRef>& out) {
    if (!pair)
        return;
    auto header = pair->safeValueForKey("_headerLabel");
    auto text = pair->safeValueForKey("_textLabel");
    if (hasText(header) && hasText(text)) {
        out.push_back(std::make_shared<WUAccessibilityAggregateElement>(
            WURuntime::shared().classNamed(WUAccessibilityAggregateElement::kClassName),
            view.shared_from_this(), std::vector<WUObjectRef>{header, text}));
        return;
    }
    if (hasText(header))
        out.push_back(header);
    if (hasText(text))
        out.push_back(text);
}

WUObjectRef rebuild(WUObject& view) {
    std::vector<WUObjectRef> pairs;
    WUSafelyAddObject(pairs, view.safeValueForKey("_titleTextAndHeader"));
    WUSafelyAddObject(pairs, view.safeValueForKey("_subtitleTextAndHeader"));
    if (auto more = view.safeValueForKey("_supplementaryTextAndHeaders"))
        for (const auto& p : more->items())
            WUSafelyAddObject(pairs, p);
    std::vector<WUObjectRef> elements;
    for (const auto& p : pairs)
        addPair(view, p, elements);
    auto list = WURuntime::shared().makeObject("JXArray");
    list->setItems(std::move(elements));
    view.setAssociatedObject(&kElementsKey, list);
    return list;
}

class BulletinViewCategory : public WUAccessibilitySafeCategory {
public:
    std::string safeCategoryName() const override { return "YCALBulletinClientViewAccessibility"; }
    std::string safeCategoryTargetClassName() const override { return kView; }
    bool performValidations(QYValidations& v) override {
        return v.validateClass(kPair) &&
               v.validateClassHasInstanceVariable(kPair, "_headerLabel", "WULabel") &&
               v.validateClassHasInstanceVariable(kPair, "_textLabel", "WULabel") &&
               v.validateClassHasInstanceMethod(kView, "layoutSubviews", "v") &&
               v.validateClassHasInstanceVariable(kView, "_titleTextAndHeader", kPair);
    }
    void install(WUClass& target) override {
        target.replaceMethod("layoutSubviews", [](WUImp original) -> WUImp {
            return [original](WUObject& self) {
                original(self);
                rebuild(self);
                return nullptr;
            };
        });
        target.addMethod("accessibilityElements", "@", [](WUObject& self) {
            auto cached = self.associatedObject(&kElementsKey);
            return cached ? cached : rebuild(self);
        });
    }
};

class DummyBulletinGlue : public WUAccessibilityBundle {
public:
    std::optional<std::vector<std::string>> accessibilityBundles() const override {
        return std::nullopt;
    }
    void accessibilityInitializeBundle() override {
        std::call_once(once_, [] {
            WURuntime::shared().registerSafeCategory(std::make_shared<BulletinViewCategory>());
            auto& manager = QYValidationManager::sharedInstance();
            manager.performValidations(
                [] { return true; },
                [&manager] {
                    manager.setValidationTargetName("QY Dummy");
                    return QYPerformValidationChecks();
                },
                nullptr, [] { installSafeCategory("YCALBulletinClientViewAccessibility", true); });
        });
    }

private:
    std::once_flag once_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void* DummyBulletinGlueCreate() {
    return static_cast<WUAccessibilityBundle*>(new DummyBulletinGlue);
}
