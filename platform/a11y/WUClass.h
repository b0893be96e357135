#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::a11y {

class WUObject;
using WUObjectRef = std::shared_ptr<WUObject>;
// A method's body: what it answers (null for a "v" method).
using WUImp = std::function<WUObjectRef(WUObject& self)>;

struct WUMethod {
    std::string signature; // "v": answers nothing; "@": answers an object
    WUImp imp;
};

// A class of the runtime: its superclass, its members (instance variables with the names of
// their types) and its methods, looked up through the superclasses. Methods can be replaced at
// run time by one that is handed the implementation it replaces. Safe from any thread.
class WUClass {
public:
    WUClass(std::string name, std::shared_ptr<const WUClass> superclass)
        : name_(std::move(name)), superclass_(std::move(superclass)) {}

    const std::string& name() const { return name_; }
    const std::shared_ptr<const WUClass>& superclass() const { return superclass_; }
    bool isSubclassOf(const std::string& name) const;

    void addIvar(const std::string& name, const std::string& typeName);
    // The type name of the member, here or in a superclass.
    std::optional<std::string> ivarType(const std::string& name) const;
    void addMethod(const std::string& selector, std::string signature, WUImp imp);
    std::optional<WUMethod> method(const std::string& selector) const;
    // Replaces the method the class has (here or inherited) with wrap(its implementation),
    // defined on this class; false when it has none.
    bool replaceMethod(const std::string& selector,
                       const std::function<WUImp(WUImp original)>& wrap);

    // A member or method under another name, as a newer version of a class would have it;
    // false when there is none of that name here.
    bool renameIvar(const std::string& from, const std::string& to);
    bool renameMethod(const std::string& from, const std::string& to);

    void noteCategory(const std::string& category);
    std::vector<std::string> categories() const;

private:
    std::string name_;
    std::shared_ptr<const WUClass> superclass_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> ivars_;
    std::map<std::string, WUMethod> methods_;
    std::vector<std::string> categories_;
};

} // namespace platform::a11y
