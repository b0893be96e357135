#include "platform/pluginhost/accessibility/BulletinViewClasses.h"

#include "platform/a11y/WURuntime.h"

#include <mutex>

namespace platform::pluginhost::accessibility {

using namespace platform::a11y;

namespace {

// A bulletin view of this process: the content waiting for its next layout.
class BulletinView : public WUObject {
public:
    using WUObject::WUObject;

    void setPending(Dictionary content) {
        std::lock_guard lock(mutex_);
        pending_ = std::move(content);
    }
    std::optional<Dictionary> takePending() {
        std::lock_guard lock(mutex_);
        auto out = std::move(pending_);
        pending_.reset();
        return out;
    }

private:
    std::mutex mutex_;
    std::optional<Dictionary> pending_;
};

WUObjectRef label(const Dictionary& pair, const char* key) {
    auto l = WURuntime::shared().makeObject("WULabel");
    l->setText(getOr<std::string>(pair, key, ""));
    return l;
}

WUObjectRef pairFrom(const Value* v) {
    const Dictionary* d = v ? v->getIf<Dictionary>() : nullptr;
    if (!d)
        return nullptr;
    auto pair = WURuntime::shared().makeObject(BulletinViewClasses::kPairClass);
    pair->setMember("_headerLabel", label(*d, "header"));
    pair->setMember("_textLabel", label(*d, "text"));
    return pair;
}

// Members by their names at the time the view was made: a renamed one is not found.
void putInPlace(WUObject& view, const Dictionary& content) {
    view.setMember("_titleTextAndHeader", pairFrom(get<Value>(content, "title")));
    view.setMember("_subtitleTextAndHeader", pairFrom(get<Value>(content, "subtitle")));
    auto list = WURuntime::shared().makeObject("JXArray");
    std::vector<WUObjectRef> pairs;
    const Array* supplementary = get<Array>(content, "supplementary");
    for (const auto& v : supplementary ? *supplementary : Array{})
        WUSafelyAddObject(pairs, pairFrom(&v));
    list->setItems(std::move(pairs));
    view.setMember("_supplementaryTextAndHeaders", list);
}

} // namespace

void BulletinViewClasses::define() {
    auto& runtime = WURuntime::shared();
    auto pair = runtime.defineClass(kPairClass, "WUView");
    pair->addIvar("_headerLabel", "WULabel");
    pair->addIvar("_textLabel", "WULabel");
    auto view = runtime.defineClass(kViewClass, "WUView");
    view->addIvar("_titleTextAndHeader", kPairClass);
    view->addIvar("_subtitleTextAndHeader", kPairClass);
    view->addIvar("_supplementaryTextAndHeaders", "JXArray");
    view->addMethod("layoutSubviews", "v", [](WUObject& self) -> WUObjectRef {
        if (auto* bulletin = dynamic_cast<BulletinView*>(&self))
            if (auto content = bulletin->takePending())
                putInPlace(self, *content);
        return nullptr;
    });
}

WUObjectRef BulletinViewClasses::makeView(const Dictionary& content) {
    auto view = std::make_shared<BulletinView>(WURuntime::shared().classNamed(kViewClass));
    putInPlace(*view, content);
    return view;
}

bool BulletinViewClasses::setContent(const WUObjectRef& view, const Dictionary& content) {
    auto* bulletin = dynamic_cast<BulletinView*>(view.get());
    if (bulletin)
        bulletin->setPending(content);
    return bulletin != nullptr;
}

Dictionary BulletinViewClasses::describeElement(const WUObjectRef& element) {
    if (!element)
        return {};
    // By class name: the aggregate is made by the bundle's copy of the runtime.
    if (element->objectClass()->name() != "WUAccessibilityAggregateElement")
        return Dictionary{{"label", element->text().value_or("")}};
    Array texts;
    for (const auto& e : element->items())
        texts.push_back(e ? e->text().value_or("") : "");
    return Dictionary{{"aggregate", std::move(texts)}};
}

} // namespace platform::pluginhost::accessibility
