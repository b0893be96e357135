#include "platform/a11y/WUClass.h"

namespace platform::a11y {

bool WUClass::isSubclassOf(const std::string& name) const {
    for (const WUClass* c = this; c; c = c->superclass_.get())
        if (c->name_ == name)
            return true;
    return false;
}

void WUClass::addIvar(const std::string& name, const std::string& typeName) {
    std::lock_guard lock(mutex_);
    ivars_[name] = typeName;
}

std::optional<std::string> WUClass::ivarType(const std::string& name) const {
    {
        std::lock_guard lock(mutex_);
        if (auto it = ivars_.find(name); it != ivars_.end())
            return it->second;
    }
    return superclass_ ? superclass_->ivarType(name) : std::nullopt;
}

void WUClass::addMethod(const std::string& selector, std::string signature, WUImp imp) {
    std::lock_guard lock(mutex_);
    methods_[selector] = WUMethod{std::move(signature), std::move(imp)};
}

std::optional<WUMethod> WUClass::method(const std::string& selector) const {
    {
        std::lock_guard lock(mutex_);
        if (auto it = methods_.find(selector); it != methods_.end())
            return it->second;
    }
    return superclass_ ? superclass_->method(selector) : std::nullopt;
}

bool WUClass::replaceMethod(const std::string& selector,
                            const std::function<WUImp(WUImp original)>& wrap) {
    auto current = method(selector);
    if (!current)
        return false;
    WUImp replacement = wrap(current->imp);
    addMethod(selector, current->signature, std::move(replacement));
    return true;
}

template <class Map>
static bool renameIn(Map& map, const std::string& from, const std::string& to) {
    auto node = map.extract(from);
    if (!node)
        return false;
    node.key() = to;
    map.insert(std::move(node));
    return true;
}

bool WUClass::renameIvar(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    return renameIn(ivars_, from, to);
}

bool WUClass::renameMethod(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    return renameIn(methods_, from, to);
}

void WUClass::noteCategory(const std::string& category) {
    std::lock_guard lock(mutex_);
    categories_.push_back(category);
}

std::vector<std::string> WUClass::categories() const {
    std::lock_guard lock(mutex_);
    return categories_;
}

} // namespace platform::a11y
