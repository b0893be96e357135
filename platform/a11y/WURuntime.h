#pragma once

#include "platform/a11y/WUAccessibilitySafeCategory.h"
#include "platform/a11y/WUClass.h"
#include "platform/a11y/WUObject.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::a11y {

// The process's classes and safe categories. It starts with the runtime's own classes:
// "JXObject", "WUView", "WULabel", "JXArray" and "WUAccessibilityAggregateElement".
//
// One a process: a host exports kWUHostRuntimeSymbol (a C function answering its runtime),
// and shared() answers that runtime wherever this library was linked, so that a bundle
// carrying its own copy of the library sees the host's classes. Without one, a process has
// its own. Safe from any thread.
inline constexpr const char* kWUHostRuntimeSymbol = "velbin_a11y_host_runtime";

class WURuntime {
public:
    WURuntime();
    static WURuntime& shared();

    // The class, made under `superclass` (which must exist) unless it exists already; null
    // for an unknown superclass.
    std::shared_ptr<WUClass> defineClass(const std::string& name, const std::string& superclass);
    std::shared_ptr<WUClass> classNamed(const std::string& name) const;
    // A new object of the class; null for an unknown class.
    WUObjectRef makeObject(const std::string& className) const;

    void registerSafeCategory(std::shared_ptr<WUAccessibilitySafeCategory> category);
    // Validates the category of that name and installs it on its target; false (logged, the
    // target untouched) when there is no such category or target, or a validation fails.
    bool installSafeCategory(const std::string& name, bool canInteractWithTargetClass);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<WUClass>> classes_;
    std::map<std::string, std::shared_ptr<WUAccessibilitySafeCategory>> categories_;
};

// The runtime's install call, as bundles make it.
bool installSafeCategory(const std::string& name, bool canInteractWithTargetClass);

} // namespace platform::a11y
