#pragma once

#include <functional>
#include <string>

namespace platform::a11y {

// How a bundle runs its validations and installs its categories: the validations, then the
// pre-validation handler, each of which must answer true to go on; then the installation;
// then the post-validation handler, when there is one, with the outcome.
class QYValidationManager {
public:
    static QYValidationManager& sharedInstance();

    void setValidationTargetName(std::string name);
    void setOverrideProcessName(std::string name);
    void setDebugBuild(bool debug);
    const std::string& validationTargetName() const { return targetName_; }

    // True when the installation handler ran.
    bool performValidations(const std::function<bool()>& validations,
                            const std::function<bool()>& preValidationHandler,
                            const std::function<void(bool)>& postValidationHandler,
                            const std::function<void()>& safeCategoryInstallationHandler);

private:
    std::string targetName_;
    std::string processName_;
    bool debugBuild_ = false;
};

// The runtime's own checks before a bundle's: true while its class registry answers.
bool QYPerformValidationChecks();

} // namespace platform::a11y
