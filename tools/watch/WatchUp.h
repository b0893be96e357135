#pragma once

#include "tools/watch/StartOrder.h"

#include <string>

namespace watch {

// `watch up ROOT`: starts the watch's processes in StartOrder's order, each once the one
// before answers, under a process of their own that outlives the command; returns once
// svcmgr has run the boot tasks. Their logs are ROOT/private/var/logs/<name>.out.
int up(const std::string& root, const StartOrder::Programs& programs);
// `watch down ROOT`: stops them, svcmgr first; returns once they have ended.
int down(const std::string& root);

} // namespace watch
