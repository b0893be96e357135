#include "platform/workspace/Berthkit.h"

#include "platform/workspace/RNApplicationWorkspace.h"

namespace platform::workspace {

std::optional<Dictionary> BerthkitCheckCapabilitiesMatch(const Value& capabilities,
                                                         const Value& options, Error* error) {
    return RNApplicationWorkspace::defaultWorkspace().checkCapabilities(capabilities, options,
                                                                        error);
}

} // namespace platform::workspace
