#pragma once

#include "platform/a11y/WUClass.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::a11y {

// An object of a runtime class: its members by name, and for the runtime's own kinds a text
// (labels) or items (arrays). Messages go through its class's methods; other code reaches
// its members only through safeValueForKey, which checks the class declares them. Objects can
// carry associated objects, each under a key private to whoever set it.
class WUObject : public std::enable_shared_from_this<WUObject> {
public:
    explicit WUObject(std::shared_ptr<const WUClass> cls) : class_(std::move(cls)) {}
    virtual ~WUObject();

    const std::shared_ptr<const WUClass>& objectClass() const { return class_; }
    bool isKindOfClass(const std::string& name) const { return class_->isSubclassOf(name); }

    // The member's value; null (logged) when the object's class declares no such member.
    WUObjectRef safeValueForKey(const std::string& key) const;
    void setMember(const std::string& key, WUObjectRef value);

    std::optional<std::string> text() const;
    void setText(std::optional<std::string> text);
    std::vector<WUObjectRef> items() const;
    void setItems(std::vector<WUObjectRef> items);

    bool respondsToSelector(const std::string& selector) const;
    // Runs the method; null when the class has none (logged) or it answers nothing.
    WUObjectRef send(const std::string& selector);

    WUObjectRef associatedObject(const void* key) const;
    void setAssociatedObject(const void* key, WUObjectRef value);

private:
    std::shared_ptr<const WUClass> class_;
    mutable std::mutex mutex_;
    std::map<std::string, WUObjectRef> members_;
    std::optional<std::string> text_;
    std::vector<WUObjectRef> items_;
    std::map<const void*, WUObjectRef> associated_;
};

// Adds `object` unless it is null: the runtime's safe add.
void WUSafelyAddObject(std::vector<WUObjectRef>& list, const WUObjectRef& object);

} // namespace platform::a11y
