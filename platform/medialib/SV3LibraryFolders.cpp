#include "platform/medialib/SV3LibraryFolders.h"

#include "platform/medialib/SV3Tunestack.h"

namespace platform::medialib {

namespace {

// No empty, "." or ".." component and no leading slash: the path stays below its folder.
bool staysInside(const std::string& relative) {
    if (relative.empty() || relative.front() == '/')
        return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::string SV3LibraryFolders::libraryFolder(const SV3Tunestack& library) {
    const std::string& path = library.databasePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string SV3LibraryFolders::mediaFolder(const SV3Tunestack& library) {
    return libraryFolder(library) + "/Music";
}

std::string SV3LibraryFolders::artworkDirectory(const SV3Tunestack& library) {
    return libraryFolder(library) + "/Artwork";
}

std::string SV3LibraryFolders::pathForLocation(const SV3Tunestack& library, int64_t baseLocationID,
                                               const std::string& location) {
    if (baseLocationID < kFirstLocalBaseLocation || !staysInside(location))
        return {};
    return mediaFolder(library) + "/" + location;
}

std::string SV3LibraryFolders::locationForPath(const SV3Tunestack& library,
                                               const std::string& path) {
    const std::string prefix = mediaFolder(library) + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string relative = path.substr(prefix.size());
    return staysInside(relative) ? relative : std::string();
}

} // namespace platform::medialib
