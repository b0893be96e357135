#include "platform/a11y/WURuntime.h"

#include "platform/a11y/WULog.h"

#include <dlfcn.h>

namespace platform::a11y {

WURuntime::WURuntime() {
    const std::pair<const char*, const char*> kOwn[] = {
        {"JXObject", ""},
        {"WUView", "JXObject"},
        {"WULabel", "WUView"},
        {"JXArray", "JXObject"},
        {"WUAccessibilityAggregateElement", "JXObject"},
    };
    for (const auto& [name, superclass] : kOwn)
        classes_[name] =
            std::make_shared<WUClass>(name, *superclass ? classes_.at(superclass) : nullptr);
}

WURuntime& WURuntime::shared() {
    static auto* runtime = [] {
        using HostRuntime = void* (*)();
        if (auto host = reinterpret_cast<HostRuntime>(::dlsym(RTLD_DEFAULT, kWUHostRuntimeSymbol)))
            return static_cast<WURuntime*>(host());
        return new WURuntime;
    }();
    return *runtime;
}

std::shared_ptr<WUClass> WURuntime::defineClass(const std::string& name,
                                                const std::string& superclass) {
    std::lock_guard lock(mutex_);
    if (auto it = classes_.find(name); it != classes_.end())
        return it->second;
    auto super = classes_.find(superclass);
    if (super == classes_.end())
        return nullptr;
    return classes_[name] = std::make_shared<WUClass>(name, super->second);
}

std::shared_ptr<WUClass> WURuntime::classNamed(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

WUObjectRef WURuntime::makeObject(const std::string& className) const {
    auto cls = classNamed(className);
    return cls ? std::make_shared<WUObject>(cls) : nullptr;
}

void WURuntime::registerSafeCategory(std::shared_ptr<WUAccessibilitySafeCategory> category) {
    std::lock_guard lock(mutex_);
    categories_[category->safeCategoryName()] = std::move(category);
}

bool WURuntime::installSafeCategory(const std::string& name, bool) {
    std::shared_ptr<WUAccessibilitySafeCategory> category;
    {
        std::lock_guard lock(mutex_);
        if (auto it = categories_.find(name); it != categories_.end())
            category = it->second;
    }
    auto target = category ? classNamed(category->safeCategoryTargetClassName()) : nullptr;
    if (!target) {
        a11yLog().error("Safe category %{public}s: no category or target class", name);
        return false;
    }
    QYValidations validations;
    if (!category->performValidations(validations) || !validations.allPassed()) {
        a11yLog().error("Safe category %{public}s not installed: its validations failed", name);
        return false;
    }
    category->install(*target);
    target->noteCategory(name);
    return true;
}

bool installSafeCategory(const std::string& name, bool canInteractWithTargetClass) {
    return WURuntime::shared().installSafeCategory(name, canInteractWithTargetClass);
}

} // namespace platform::a11y
