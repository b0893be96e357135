#include "platform/a11y/QYValidations.h"

#include "platform/a11y/WULog.h"
#include "platform/a11y/WURuntime.h"

namespace platform::a11y {

bool QYValidations::note(bool passed, std::string what) {
    if (!passed) {
        a11yLog().error("Validation failed: %{public}s", what);
        failures_.push_back(std::move(what));
    }
    return passed;
}

bool QYValidations::validateClass(const std::string& className) {
    return note(WURuntime::shared().classNamed(className) != nullptr, "no class " + className);
}

bool QYValidations::validateClassHasInstanceVariable(const std::string& className,
                                                     const std::string& ivar,
                                                     const std::string& typeName) {
    auto cls = WURuntime::shared().classNamed(className);
    auto type = cls ? cls->ivarType(ivar) : std::nullopt;
    return note(type == typeName, className + " has no " + ivar + " of type " + typeName);
}

bool QYValidations::validateClassHasInstanceMethod(const std::string& className,
                                                   const std::string& selector,
                                                   const std::string& fullSignature) {
    auto cls = WURuntime::shared().classNamed(className);
    auto method = cls ? cls->method(selector) : std::nullopt;
    return note(method && method->signature == fullSignature,
                className + " has no method " + selector + " of signature " + fullSignature);
}

} // namespace platform::a11y
