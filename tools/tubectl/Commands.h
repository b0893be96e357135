#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace platform::tubectl {

// How tubectl ends.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,   // connection errors, a failed call, a refused request
    kExitUsage = 2,    // a bad command line or bad input
    kExitTimedOut = 3, // no reply (or post) in time
};

// tubectl's command line, argv[0] included:
//   tubectl [--root PATH] [signing options, see SelfSigning.h] COMMAND ARGS...
// Results go to `out` as XML property lists, complaints to `err`. With signing options it
// does not return: it executes a signed copy of itself with the rest of the command line.
// Timeouts are read on the platform clock, so VELBIN_TIME_SCALE shrinks them as it shrinks
// the daemons' waits.
int runTubectl(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

} // namespace platform::tubectl
