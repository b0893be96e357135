#pragma once

#include "platform/fs/FileURL.h"

#include <set>
#include <string>

// What the code-signing area reads of the installer's global configuration.
platform::fs::FileURL ZESystemAppDetachedSignaturesDirectory();
const std::set<std::string>& ZEInstallationBlacklist();
