#pragma once

#include "platform/migration/KQEnvironment.h"

namespace platform::migration {

// The two device questions the migrator adds to the environment: whether the device runs
// several user sessions, and whether the foreground one is the sign-in pane.
bool deviceModeIsMultiUser(const KQEnvironment& environment);
bool userSessionIsSigninPane(const KQEnvironment& environment);

} // namespace platform::migration
