#pragma once

namespace platform::medialib {

class SV3DatabaseConnection;
class SV3Tunestack;

// Tracks no source holds: every identity of the rules table unset, no local file (base
// location below 300), no remote location, not bought on the device, no restore pending.
// They are deleted with deletion type 2. "Only in caches" takes only those that are also
// out of the library (in_my_library 0) and in no container.
class SV3OrphanedTracks {
public:
    static bool removeOrphanedTracks(SV3Tunestack& library);
    static bool removeOrphanedTracksOnlyInCaches(SV3Tunestack& library, bool onlyInCaches);
    static bool removeOrphanedTracks(SV3Tunestack& library, bool onlyInCaches,
                                     SV3DatabaseConnection& connection);
};

} // namespace platform::medialib
