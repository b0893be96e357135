/*
 * Gets a group container by identifier and hands it out only once it has been made live; if either
 * step fails the caller gets null.
 */
#include "installhelper/containers/ZEGroupContainer.h"

namespace installhelper {

std::shared_ptr<ZEGroupContainer> ZEGroupContainer::groupContainerWithIdentifier(const std::string& identifier,
                                                                                  bool createIfNeeded,
                                                                                  platform::Error* error) {
    // The null stands for the created flag, so callers cannot learn from here whether the
    // container is new.
    auto container = containerWithIdentifier<ZEGroupContainer>(identifier, 7, createIfNeeded, nullptr, error);
    if (!container || !container->makeContainerLiveWithError(error))
        return nullptr;
    return container;
}

} // namespace installhelper
