#include "platform/a11y/QYValidationManager.h"

#include "platform/a11y/WULog.h"
#include "platform/a11y/WURuntime.h"

namespace platform::a11y {

QYValidationManager& QYValidationManager::sharedInstance() {
    static auto* manager = new QYValidationManager;
    return *manager;
}

void QYValidationManager::setValidationTargetName(std::string name) {
    targetName_ = std::move(name);
}

void QYValidationManager::setOverrideProcessName(std::string name) {
    processName_ = std::move(name);
}

void QYValidationManager::setDebugBuild(bool debug) {
    debugBuild_ = debug;
}

bool QYValidationManager::performValidations(
    const std::function<bool()>& validations, const std::function<bool()>& preValidationHandler,
    const std::function<void(bool)>& postValidationHandler,
    const std::function<void()>& safeCategoryInstallationHandler) {
    bool go = (!validations || validations()) && (!preValidationHandler || preValidationHandler());
    if (!go)
        a11yLog().error("%{public}s: validations failed, nothing installed", targetName_);
    if (go && safeCategoryInstallationHandler)
        safeCategoryInstallationHandler();
    if (postValidationHandler)
        postValidationHandler(go);
    return go;
}

bool QYPerformValidationChecks() {
    return WURuntime::shared().classNamed("JXObject") != nullptr;
}

} // namespace platform::a11y
