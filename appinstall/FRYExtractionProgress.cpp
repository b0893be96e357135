#include "appinstall/FRYExtractionProgress.h"

#include "appinstall/FRYLog.h"
#include "platform/workspace/RNKeys.h"

namespace appinstall {

namespace {
constexpr int64_t kExtractionUnits = 1000;
}

FRYExtractionProgress::FRYExtractionProgress(std::shared_ptr<FRYWorkspace> workspace,
                                             std::string bundleID, bool placeholder)
    : workspace_(std::move(workspace)), bundleID_(std::move(bundleID)), placeholder_(placeholder) {}

std::shared_ptr<FRYInstallProgress>
FRYExtractionProgress::loadingProgress(FRYWorkspace& workspace, const std::string& bundleID) {
    static constexpr const char* function = "-[FRYInstallerReceiver _progress]";
    auto placeholder = workspace.applicationProxyForIdentifier(bundleID, true);
    if (!placeholder) {
        FRYLog(kFRYLogLevelError, function, "Got nil application proxy for %@", bundleID);
        return nullptr;
    }
    auto progress = workspace.installProgressForApplication(placeholder, 0);
    if (!progress)
        FRYLog(kFRYLogLevelError, function, "Can't get loading progress for %@", bundleID);
    return progress;
}

void FRYExtractionProgress::setExtractionProgress(double fraction) {
    std::lock_guard lock(mutex_);
    if (detached_ || placeholder_)
        return;
    auto progress = loadingProgress(*workspace_, bundleID_);
    if (!progress)
        return;
    progress->setInstallState(platform::workspace::kRNInstallStateExtracting);
    if (progress->totalUnitCount() != kExtractionUnits)
        progress->setTotalUnitCount(kExtractionUnits);
    progress->setCompletedUnitCount(int64_t(fraction * double(kExtractionUnits)));
}

void FRYExtractionProgress::detach() {
    std::lock_guard lock(mutex_);
    detached_ = true;
}

} // namespace appinstall
