#pragma once

#include "platform/a11y/QYValidations.h"
#include "platform/a11y/WUClass.h"

#include <string>

namespace platform::a11y {

// An extension a bundle puts on a class of the process at run time, once its validations of
// the target hold: it overrides or adds methods there. Registered with the runtime by name.
class WUAccessibilitySafeCategory {
public:
    virtual ~WUAccessibilitySafeCategory() = default;

    virtual std::string safeCategoryName() const = 0;
    virtual std::string safeCategoryTargetClassName() const = 0;
    virtual std::string safeCategoryBaseClass() const { return "WUAccessibilitySafeCategory"; }
    // True when every check holds.
    virtual bool performValidations(QYValidations& validations) = 0;
    virtual void install(WUClass& target) = 0;
};

} // namespace platform::a11y
