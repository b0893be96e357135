#pragma once

#include "platform/medialib/SV3Entity.h"

#include <functional>

namespace platform::medialib {

class SV3Track : public SV3Entity {
public:
    SV3Track(int64_t persistentID, std::shared_ptr<SV3Tunestack> library);
    static std::unique_ptr<SV3Track> newWithPersistentID(int64_t persistentID,
                                                         std::shared_ptr<SV3Tunestack> library);

    // The local file, or empty when the track has none.
    std::string absoluteFilePath();
    // Points the track at a file in the media folder (base location 300, its size, the
    // protection type); false for a path outside the folder or one that is no file.
    bool populateLocationPropertiesWithPath(const std::string& path, int64_t protectionType);
    bool populateLocationPropertiesWithPath(const std::string& path, int64_t protectionType,
                                            SV3DatabaseConnection& connection);
    // Video (media types 512 and 8192) without a snapshot yet. The snapshot is our record: a
    // file under the artwork directory holding the time it was taken at.
    bool needsVideoSnapshot();
    bool createVideoSnapshotAtTime(double seconds);
    std::string videoSnapshotPath() const;

    using PathBlock =
        std::function<void(const std::optional<std::string>& path, int64_t baseLocationID,
                           bool hasRemovableLocalAsset, int64_t persistentID)>;
    // Once per given track the library holds, in the given order. The flag is true when the
    // track has a local file in the media folder, which removing a source may delete.
    static bool enumeratePathsToDeleteFromLibrary(SV3Tunestack& library,
                                                  const std::vector<int64_t>& persistentIDs,
                                                  SV3DatabaseConnection& connection,
                                                  const PathBlock& block);
    static bool enumeratePathsToDeleteFromLibrary(
        SV3Tunestack& library, const std::vector<int64_t>& persistentIDs,
        const std::function<void(const std::optional<std::string>& path)>& block);
    // Forgets the tracks' local files; with disableKeepLocal the tracks stop being kept
    // local too.
    static bool clearLocationFromLibrary(SV3Tunestack& library,
                                         const std::vector<int64_t>& persistentIDs,
                                         SV3DatabaseConnection& connection,
                                         bool disableKeepLocal = false);

    // Flattened chapter data (SV3ChapterTableReader's form) from a QTAP chapter dictionary
    // ("chapters": [{"start-time": seconds}]) or a sync operation's chapter list
    // ([{"start_time_ms": ms}]); empty when no chapter is usable.
    static Data flattenedChapterDataFromQTAPInfoDictionary(const Dictionary& info,
                                                           int64_t trackPersistentID);
    static Data flattenedChapterDataFromSyncInfoDictionaries(const Array& chapters,
                                                             int64_t trackPersistentID);

    static SV3EntityQuery queryWithLibrary(std::shared_ptr<SV3Tunestack> library,
                                           SV3PredicatePtr predicate);
    static SV3EntityQuery
    unrestrictedAllItemsQueryWithlibrary(std::shared_ptr<SV3Tunestack> library,
                                         SV3PredicatePtr predicate,
                                         std::vector<SV3OrderingTerm> orderingTerms = {});
    static std::optional<int64_t> anyInLibrary(std::shared_ptr<SV3Tunestack> library,
                                               SV3PredicatePtr predicate, unsigned options = 0);

    static bool deleteFromLibrary(SV3Tunestack& library, int deletionType,
                                  const std::vector<int64_t>& persistentIDs,
                                  SV3DatabaseConnection& connection);
    // The library keeps no ubiquitous metadata: the call is logged and answers true.
    static bool updateUbiquitousDatabaseByRemovingUbiquitousMetadataFromTrackWithPersistentID(
        SV3Tunestack& library, int64_t persistentID);
    static bool incrementRevisionForRevisionTypeContentWithConnection(
        SV3DatabaseConnection& connection, int deletionType,
        const std::vector<int64_t>& persistentIDs);
};

} // namespace platform::medialib
