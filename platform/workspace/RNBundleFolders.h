#pragma once

#include <string>
#include <vector>

// How a running executable's path meets the bundle folders the registry records.
namespace platform::workspace {

// The folder as /proc names what lies in it: resolved when it is there, else as written
// (normalised, without a trailing slash).
std::string RNResolvedBundleFolder(const std::string& path);

// The folders that hold the path, innermost first; none for a path no executable could have
// (PATH_MAX or longer), whose walk would copy it at every step.
std::vector<std::string> RNFoldersHolding(const std::string& path);

} // namespace platform::workspace
