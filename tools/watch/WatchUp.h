#pragma once

#include "tools/watch/StartOrder.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace watch {

// `watch up ROOT`: starts the watch's processes in StartOrder's order, each once the one
// before answers, under a process of their own that outlives the command; returns once
// svcmgr has run the boot tasks. Their logs are ROOT/private/var/logs/<name>.out.
int up(const std::string& root, const StartOrder::Programs& programs);
// `watch down ROOT`: stops them, svcmgr first; returns once they have ended.
int down(const std::string& root);

// What `up` started and still runs: the process that keeps them first, then each part in
// start order; empty when the watch is not up.
struct UpPart {
    std::string name;
    pid_t pid;
};
std::vector<UpPart> upParts(const std::string& root);
// Where `up` keeps the output of a part ("svcmgr").
std::string upLogOf(const std::string& root, const std::string& name);

} // namespace watch
