#pragma once

#include <cstdint>

namespace lockvaultd {

// The daemon's small negative code for a key-store return code; an unknown code answers -1
// and is written to the system log.
int convert_keystore_error(uint32_t code);

} // namespace lockvaultd
