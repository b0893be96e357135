#pragma once

#include "platform/fs/BeneathDirectory.h"
#include "platform/fs/FileURL.h"

#include <string>
#include <vector>

namespace installhelper {

using platform::fs::FileURL;

// The mobile user's home as the superuser walks it: every folder from the device root down
// to an item is opened without following a link, so a link the mobile user planted on the
// way ends the step instead of leading root elsewhere. Calls return 0 or an error number.
class ZEHMobileHome {
public:
    ZEHMobileHome(const FileURL& deviceRoot, const FileURL& home);

    // Whether url lies below the home.
    bool contains(const FileURL& url) const;
    // The folder holding url's last component, and that component.
    int openParentOf(const FileURL& url, platform::fs::BeneathDirectory& parent,
                     std::string& leaf) const;
    // The names in the folder leaf of parent, links left out.
    static int listFolder(const platform::fs::BeneathDirectory& parent, const std::string& leaf,
                          std::vector<std::string>& names);
    // url and everything below it, a link removed as a link; ENOENT when nothing is there.
    int removeItem(const FileURL& url) const;

    // The errors of openParentOf for a link (or a file) planted where a folder was expected.
    static bool isPlantedLink(int errnum);

private:
    std::string relativeToRoot(const FileURL& url) const;

    std::string root_;
    std::string home_;
};

} // namespace installhelper
