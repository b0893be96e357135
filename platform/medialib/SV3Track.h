#pragma once

#include "platform/medialib/SV3Entity.h"

namespace platform::medialib {

class SV3Track : public SV3Entity {
public:
    SV3Track(int64_t persistentID, std::shared_ptr<SV3Tunestack> library);
    static std::unique_ptr<SV3Track> newWithPersistentID(int64_t persistentID,
                                                         std::shared_ptr<SV3Tunestack> library);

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
    static bool incrementRevisionForRevisionTypeContentWithConnection(
        SV3DatabaseConnection& connection, int deletionType,
        const std::vector<int64_t>& persistentIDs);
};

} // namespace platform::medialib
