#pragma once

#include "platform/medialib/SV3Entity.h"

namespace platform::medialib {

class SV3Container : public SV3Entity {
public:
    SV3Container(int64_t persistentID, std::shared_ptr<SV3Tunestack> library);
    static std::unique_ptr<SV3Container> newWithPersistentID(int64_t persistentID,
                                                             std::shared_ptr<SV3Tunestack> library);

    static SV3EntityQuery queryWithLibrary(std::shared_ptr<SV3Tunestack> library,
                                           SV3PredicatePtr predicate);
    static SV3EntityQuery
    unrestrictedAllItemsQueryWithlibrary(std::shared_ptr<SV3Tunestack> library,
                                         SV3PredicatePtr predicate,
                                         std::vector<SV3OrderingTerm> orderingTerms = {});
    static std::optional<int64_t> anyInLibrary(std::shared_ptr<SV3Tunestack> library,
                                               SV3PredicatePtr predicate, unsigned options = 0);

    // A sync message's sort type as the library's track order (SV3TrackOrder).
    static uint32_t trackOrderFromProtocolSortType(int32_t sortType);
    // Criteria the library can evaluate: data that starts with "SVSC" and version 1.
    static bool smartCriteriaCanBeEvaluated(const Value& criteria);

    // Takes out of every container the tracks that are not in the library (in_my_library 0,
    // or no track at all); the second only among the tracks given. The containers changed
    // get a content revision.
    static bool removeNonLibraryItemsFromContainersInLibrary(SV3Tunestack& library,
                                                             SV3DatabaseConnection& connection);
    static bool removeAnyNonLibraryItemsInPersistentIDs(const std::vector<int64_t>& persistentIDs,
                                                        SV3Tunestack& library,
                                                        SV3DatabaseConnection& connection);
};

} // namespace platform::medialib
