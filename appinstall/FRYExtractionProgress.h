#pragma once

#include "appinstall/FRYInstallerEnvironment.h"
#include "platform/extractor/FQExtractorDelegate.h"

#include <memory>
#include <mutex>
#include <string>

namespace appinstall {

// The extractor's delegate for one transfer: it carries that transfer's bundle identifier and
// placeholder flag, so a late report from an extractor the receiver has given up on cannot
// read the receiver's fields while they are reset or reused for the next app. Once detached
// it reports nothing, and detaching waits for a report under way.
class FRYExtractionProgress final : public platform::extractor::FQExtractorDelegate {
public:
    FRYExtractionProgress(std::shared_ptr<FRYWorkspace> workspace, std::string bundleID,
                          bool placeholder);

    // The placeholder's loading progress of phase 0, or null (logged).
    static std::shared_ptr<FRYInstallProgress> loadingProgress(FRYWorkspace& workspace,
                                                               const std::string& bundleID);

    void setExtractionProgress(double fraction) override;
    void detach();

private:
    const std::shared_ptr<FRYWorkspace> workspace_;
    const std::string bundleID_;
    const bool placeholder_;
    std::mutex mutex_;
    bool detached_ = false;
};

} // namespace appinstall
