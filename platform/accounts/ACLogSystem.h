#pragma once

#include "platform/log/Logger.h"

namespace platform::accounts {

// The accounts framework's log, which the owners of data classes write to as well.
const log::Logger& ACLogSystem();

} // namespace platform::accounts
