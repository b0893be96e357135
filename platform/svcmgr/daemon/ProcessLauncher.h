#pragma once

#include "platform/foundation/Result.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::svcmgr {

// What a daemon is started with. The listening sockets become descriptors 3, 4, … in the
// child, announced by LISTEN_FDS, LISTEN_FDNAMES and LISTEN_PID (the child's own pid, set
// after the fork).
struct LaunchRequest {
    // Runs in svcmgr once the child exists, before it may exec (to record what it was
    // started as, keyed by its pid).
    std::function<void(pid_t)> beforeExec;
    std::string program;
    std::vector<std::string> arguments;   // after argv[0], which is the program
    std::vector<std::string> environment; // "NAME=value", without the LISTEN_ variables
    std::vector<int> listenFds;
    std::vector<std::string> listenNames;
    std::string logPath; // stdout and stderr, appended
};

// The environment a daemon gets: `base` without the LISTEN_ variables and the `dropped`
// names, with `overrides` ("NAME=value") on top.
std::vector<std::string> composeEnvironment(const std::vector<std::string>& base,
                                            const std::vector<std::string>& dropped,
                                            const std::vector<std::string>& overrides);

// Starts the program; returns once it has exec'ed, or with the reason it could not.
Result<pid_t> launchProcess(const LaunchRequest& request);

} // namespace platform::svcmgr
