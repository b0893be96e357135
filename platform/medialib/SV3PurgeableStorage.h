#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::medialib {

class SV3DatabaseConnection;
class SV3Tunestack;

// Local track files the library may delete because the store can give them back. Urgency
// widens the set, so the size never shrinks as it rises:
//   0 redownloadable, not kept local, in no container;
//   1 also in hidden containers only;
//   2 also in visible containers;
//   3 also kept local.
// Sizes are the files' own (fstatat, links not followed; a link counts 0 and goes as a link).
class SV3PurgeableStorage {
public:
    struct Candidate {
        int64_t persistentID;
        std::string path;
        int64_t size;
    };

    static int64_t purgeableStorageSizeWithUrgency(SV3Tunestack& library, int urgency);
    // Deletes candidates, least recently played first, until `amount` bytes are gone (or
    // none is left), forgets their locations, and answers the bytes freed.
    static int64_t clearPurgeableStorageAmount(SV3Tunestack& library, int64_t amount, int urgency);
    static std::vector<Candidate> candidates(SV3Tunestack& library,
                                             SV3DatabaseConnection& connection, int urgency);
};

} // namespace platform::medialib
