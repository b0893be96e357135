#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace installhelper {

// Clones the tree at source into destination by hard links (copies where linking fails),
// recreating directories and symbolic links. With a delta manifest, destination already holds
// the payload: entries the manifest names are left out, or patched from the source file. The
// expectations check the manifest's header (null: none given). diskUsage gets the bytes of the
// source entries taken. What was created before a failure stays.
bool hardlink_copy_hierarchy(const char* source, const char* destination, const char* manifestPath,
                             const char* expectedSourceVersionFirst,
                             const char* expectedSourceVersionSecond,
                             const char* expectedInfoPlistHash,
                             const std::vector<std::string>* expectedSupportedDevices,
                             uint64_t* diskUsage);

// Re-creates the symbolic link at source, with the same text, at destination.
bool _copy_symlink(const char* source, const char* destination);

} // namespace installhelper
