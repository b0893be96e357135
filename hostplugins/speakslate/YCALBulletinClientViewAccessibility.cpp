/*
 * Gives the bulletin view a list of accessibility elements built from its header and text labels.
 * A layout rebuilds the list after the original layout code has run, and accessibilityElements
 * builds it on demand if none is cached yet. The list is stored on the view as an associated
 * object, so views do not share it. The variables checked in performValidations are the ones the
 * rebuild reads by name.
 */
#include "hostplugins/speakslate/YCALBulletinClientViewAccessibility.h"

#include "platform/a11y/WUAccessibilityAggregateElement.h"
#include "platform/a11y/WURuntime.h"

using namespace platform::a11y;

namespace {

constexpr const char* kView = "YCALBulletinClientView";
constexpr const char* kPair = "YCALTextAndHeaderViewPair";
// The key of the cached list among the view's associated objects.
const char kCachedElementsKey = 0;

// A missing label, a label without text and an empty text all count as no text.
bool hasText(const WUObjectRef& label) {
    return label && !label->text().value_or("").empty();
}

void addElementsOfPair(WUObject& view, const WUObjectRef& pair, std::vector<WUObjectRef>& out) {
    auto header = pair->safeValueForKey("_headerLabel");
    auto text = pair->safeValueForKey("_textLabel");
    // Two filled labels become one element, header before text; with one filled, that label itself
    // is added, and with none the pair adds nothing.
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

} // namespace

bool YCALBulletinClientViewAccessibility::performValidations(QYValidations& v) {
    return v.validateClass(kPair) &&
           v.validateClassHasInstanceVariable(kPair, "_headerLabel", "WULabel") &&
           v.validateClassHasInstanceVariable(kPair, "_textLabel", "WULabel") &&
           v.validateClassHasInstanceMethod(kView, "layoutSubviews", "v") &&
           v.validateClassHasInstanceVariable(kView, "_titleTextAndHeader", kPair) &&
           v.validateClassHasInstanceVariable(kView, "_subtitleTextAndHeader", kPair) &&
           v.validateClassHasInstanceVariable(kView, "_supplementaryTextAndHeaders", "JXArray");
}

void YCALBulletinClientViewAccessibility::install(WUClass& target) {
    target.replaceMethod("layoutSubviews", [](WUImp original) -> WUImp {
        return [original](WUObject& self) -> WUObjectRef {
            // The original runs first so the rebuild reads the labels as that layout left them.
            original(self);
            _accessibilityReloadAccessibilityElements(self);
            return nullptr;
        };
    });
    target.addMethod("accessibilityElements", "@",
                     [](WUObject& self) { return accessibilityElements(self); });
}

WUObjectRef YCALBulletinClientViewAccessibility::accessibilityElements(WUObject& view) {
    // An empty list is still an object, so a view with no text is not rebuilt on each request.
    if (!_cachedAccessibilityElements(view))
        _accessibilityReloadAccessibilityElements(view);
    return _cachedAccessibilityElements(view);
}

void YCALBulletinClientViewAccessibility::_accessibilityReloadAccessibilityElements(
    WUObject& view) {
    // Gathered in the order the elements will be listed: title, subtitle, then supplementary
    // pairs.
    std::vector<WUObjectRef> pairs;
    WUSafelyAddObject(pairs, view.safeValueForKey("_titleTextAndHeader"));
    WUSafelyAddObject(pairs, view.safeValueForKey("_subtitleTextAndHeader"));
    if (auto supplementary = view.safeValueForKey("_supplementaryTextAndHeaders"))
        for (const auto& pair : supplementary->items())
            WUSafelyAddObject(pairs, pair);
    std::vector<WUObjectRef> elements;
    for (const auto& pair : pairs)
        addElementsOfPair(view, pair, elements);
    // A new list replaces the cached one, so a list handed out earlier keeps its contents.
    auto list = WURuntime::shared().makeObject("JXArray");
    list->setItems(std::move(elements));
    _accessibilitySetCachedAccessibilityElements(view, list);
}

WUObjectRef YCALBulletinClientViewAccessibility::_cachedAccessibilityElements(WUObject& view) {
    // The address of the key identifies the entry, not its value, so the setter must use the same
    // variable.
    return view.associatedObject(&kCachedElementsKey);
}

void YCALBulletinClientViewAccessibility::_accessibilitySetCachedAccessibilityElements(
    WUObject& view, WUObjectRef elements) {
    view.setAssociatedObject(&kCachedElementsKey, std::move(elements));
}
