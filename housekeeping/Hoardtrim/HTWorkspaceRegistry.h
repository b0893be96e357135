#pragma once

#include "housekeeping/Hoardtrim/HTRegistry.h"

namespace hoardtrim {

// The registry as workspaced answers it.
class HTWorkspaceRegistry : public HTRegistry {
public:
    std::vector<HTBundleRecord> bundlesOfType(int64_t type) override;
    std::optional<std::map<std::string, std::string>>
    containingBundleIdentifiersForPlugInBundleIdentifiers(const std::vector<std::string>& ids,
                                                          platform::Error* error) override;
};

} // namespace hoardtrim
