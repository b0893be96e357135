#pragma once

#include "platform/foundation/Result.h"

#include <string>
#include <vector>

// The data partition's volume tools as small programs: each edits the simulated kernel's
// volume table and appends its command line to <root>/.sim/volumetools.log.
namespace platform::volumetools {

// The bodies of the three programs: the exit status (0 success, 1 the request failed,
// 64 bad arguments).
int newfsMain(int argc, char** argv);
int fsckMain(int argc, char** argv);
int mountMain(int argc, char** argv);

// Copies the three built programs into <hostRoot>/sbin (the restore does this; in the
// library platform_volumetools_install).
Status installVolumeTools(const std::string& hostRoot);

// The command lines the tools were run with on the device, oldest first.
std::vector<std::string> volumeToolInvocations(const std::string& hostRoot);

} // namespace platform::volumetools
