#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace watch {

// What the platform's restore does for the keybag: a new device bag made by the key store,
// written as "/private/var/keybags/systembag.kb" under a new wipe key. Uses the running
// simulated kernel of the root, or serves one in this process for the time it takes. A root
// that has the file already keeps it.
platform::Status restoreSystemKeybag(const std::string& root);

} // namespace watch
