#pragma once

#include <string>
#include <vector>

namespace platform::a11y {

// The checks a safe category makes of its target before it is installed: that classes exist
// and have the members and methods it relies on, of the types and signatures it expects.
// Each check answers and is remembered; a failed one is logged.
class QYValidations {
public:
    bool validateClass(const std::string& className);
    bool validateClassHasInstanceVariable(const std::string& className, const std::string& ivar,
                                          const std::string& typeName);
    bool validateClassHasInstanceMethod(const std::string& className, const std::string& selector,
                                        const std::string& fullSignature);

    bool allPassed() const { return failures_.empty(); }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    bool note(bool passed, std::string what);

    std::vector<std::string> failures_;
};

} // namespace platform::a11y
