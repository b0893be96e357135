#include "platform/a11y/WUObject.h"

#include "platform/a11y/WULog.h"

namespace platform::a11y {

WUObject::~WUObject() = default;

WUObjectRef WUObject::safeValueForKey(const std::string& key) const {
    if (!class_->ivarType(key)) {
        a11yLog().error("safeValueForKey: %{public}s has no member %{public}s", class_->name(),
                        key);
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    auto it = members_.find(key);
    return it == members_.end() ? nullptr : it->second;
}

void WUObject::setMember(const std::string& key, WUObjectRef value) {
    std::lock_guard lock(mutex_);
    members_[key] = std::move(value);
}

std::optional<std::string> WUObject::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void WUObject::setText(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

std::vector<WUObjectRef> WUObject::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

void WUObject::setItems(std::vector<WUObjectRef> items) {
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
}

bool WUObject::respondsToSelector(const std::string& selector) const {
    return class_->method(selector).has_value();
}

WUObjectRef WUObject::send(const std::string& selector) {
    auto method = class_->method(selector);
    if (!method) {
        a11yLog().error("%{public}s does not respond to %{public}s", class_->name(), selector);
        return nullptr;
    }
    return method->imp(*this);
}

WUObjectRef WUObject::associatedObject(const void* key) const {
    std::lock_guard lock(mutex_);
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : it->second;
}

void WUObject::setAssociatedObject(const void* key, WUObjectRef value) {
    std::lock_guard lock(mutex_);
    associated_[key] = std::move(value);
}

void WUSafelyAddObject(std::vector<WUObjectRef>& list, const WUObjectRef& object) {
    if (object)
        list.push_back(object);
}

} // namespace platform::a11y
