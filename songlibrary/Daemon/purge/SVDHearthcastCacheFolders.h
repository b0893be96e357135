#pragma once

#include <string>
#include <vector>

namespace songvaultd {

// The cache folders of the libraries browsed over Hearthcast, as its module lists them (host
// paths); none when the module or its function is missing.
class SVDHearthcastCacheFolders {
public:
    static std::vector<std::string> allKnown();
    // Whether a process holds open a file two levels below the folder (folder/entry/file),
    // the only depth a cache in use keeps its files at.
    static bool isInUse(const std::string& folder);
    // Removes the folder and everything in it, never following a link; the bytes it took less
    // what is still there afterwards.
    static uint64_t remove(const std::string& folder);
};

} // namespace songvaultd
