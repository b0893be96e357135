#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/containerclient/QRVContainer.h"

namespace platform::containerclient {

// The library's shared container manager: staged containers, listings and replaces.
class QRVContainerManager {
public:
    static QRVContainerManager& defaultManager();

    // A new transient container; one that was there is staged for removal first, and
    // *existed tells whether crated still reports one.
    std::shared_ptr<QRVContainer> temporaryContainerWithContentClass(uint64_t containerClass,
                                                                     const std::string& identifier,
                                                                     bool* existed, Error* error);
    std::optional<std::vector<std::shared_ptr<QRVContainer>>>
    containersWithClass(uint64_t containerClass, Error* error);
    // Puts `replacement` in the live place of `existing` (or makes it live when there is
    // none). The completion reports the removal of the old container, once.
    bool replaceContainer(const std::shared_ptr<QRVContainer>& existing,
                          const std::shared_ptr<QRVContainer>& replacement, Error* error,
                          const QRVCompletion& completion);

private:
    QRVContainerManager() = default;
};

} // namespace platform::containerclient
