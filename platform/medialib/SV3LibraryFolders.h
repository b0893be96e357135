#pragma once

#include <cstdint>
#include <string>

namespace platform::medialib {

class SV3Tunestack;

// Where a library keeps its files, beside its database: media under "Music", artwork under
// "Artwork". A track's base location below 300 means it has no local file; from 300 its
// location is a path relative to the media folder.
class SV3LibraryFolders {
public:
    static constexpr int64_t kFirstLocalBaseLocation = 300;

    static std::string libraryFolder(const SV3Tunestack& library);
    static std::string mediaFolder(const SV3Tunestack& library);
    static std::string artworkDirectory(const SV3Tunestack& library);
    // Empty when the track has no local file, or its location would leave the folder.
    static std::string pathForLocation(const SV3Tunestack& library, int64_t baseLocationID,
                                       const std::string& location);
    // The location of a path inside the media folder; empty for one outside it.
    static std::string locationForPath(const SV3Tunestack& library, const std::string& path);
};

} // namespace platform::medialib
