#include "platform/medialib/SV3Container.h"

#include "platform/medialib/SV3EntityClass.h"

namespace platform::medialib {

SV3Container::SV3Container(int64_t persistentID, std::shared_ptr<SV3Tunestack> library)
    : SV3Entity(SV3EntityClass::container(), persistentID, std::move(library)) {}

std::unique_ptr<SV3Container>
SV3Container::newWithPersistentID(int64_t persistentID, std::shared_ptr<SV3Tunestack> library) {
    return std::make_unique<SV3Container>(persistentID, std::move(library));
}

SV3EntityQuery SV3Container::queryWithLibrary(std::shared_ptr<SV3Tunestack> library,
                                              SV3PredicatePtr predicate) {
    return SV3EntityQuery(std::move(library), SV3EntityClass::container(), std::move(predicate));
}

SV3EntityQuery
SV3Container::unrestrictedAllItemsQueryWithlibrary(std::shared_ptr<SV3Tunestack> library,
                                                   SV3PredicatePtr predicate,
                                                   std::vector<SV3OrderingTerm> orderingTerms) {
    return SV3EntityQuery(std::move(library), SV3EntityClass::container(), std::move(predicate),
                          std::move(orderingTerms), false);
}

std::optional<int64_t> SV3Container::anyInLibrary(std::shared_ptr<SV3Tunestack> library,
                                                  SV3PredicatePtr predicate, unsigned options) {
    return SV3Entity::anyInLibrary(SV3EntityClass::container(), std::move(library),
                                   std::move(predicate), options);
}

} // namespace platform::medialib
