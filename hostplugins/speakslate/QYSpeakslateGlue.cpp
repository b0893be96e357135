/*
 * Registers the bulletin view's accessibility category with the runtime, then hands the validation
 * manager the checks to run and the step that installs the category, all at most once per process.
 */
#include "hostplugins/speakslate/QYSpeakslateGlue.h"

#include "hostplugins/speakslate/YCALBulletinClientViewAccessibility.h"
#include "platform/a11y/QYValidationManager.h"
#include "platform/a11y/WURuntime.h"

using namespace platform::a11y;

platform::dispatch::OnceFlag QYSpeakslateGlue::once_;

std::optional<std::vector<std::string>> QYSpeakslateGlue::accessibilityBundles() const {
    return std::nullopt;
}

void QYSpeakslateGlue::accessibilityInitializeBundle() {
    platform::dispatch::once(once_, [] {
        // Registered before validation starts, because the install step below refers to the
        // category by name only.
        WURuntime::shared().registerSafeCategory(
            std::make_shared<YCALBulletinClientViewAccessibility>());
        auto& manager = QYValidationManager::sharedInstance();
        manager.performValidations(
            [] { return true; },
            [&manager] {
                manager.setValidationTargetName("QY Speakslate");
                manager.setOverrideProcessName("QY Speakslate");
                manager.setDebugBuild(false);
                return QYPerformValidationChecks();
            },
            nullptr, [] { installSafeCategory(YCALBulletinClientViewAccessibility::kName, true); });
    });
}
