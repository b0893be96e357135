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
};

} // namespace platform::medialib
