#include "platform/medialib/SV3Track.h"

#include "platform/medialib/SV3EntityClass.h"

namespace platform::medialib {

SV3Track::SV3Track(int64_t persistentID, std::shared_ptr<SV3Tunestack> library)
    : SV3Entity(SV3EntityClass::track(), persistentID, std::move(library)) {}

std::unique_ptr<SV3Track> SV3Track::newWithPersistentID(int64_t persistentID,
                                                        std::shared_ptr<SV3Tunestack> library) {
    return std::make_unique<SV3Track>(persistentID, std::move(library));
}

SV3EntityQuery SV3Track::queryWithLibrary(std::shared_ptr<SV3Tunestack> library,
                                          SV3PredicatePtr predicate) {
    return SV3EntityQuery(std::move(library), SV3EntityClass::track(), std::move(predicate));
}

SV3EntityQuery
SV3Track::unrestrictedAllItemsQueryWithlibrary(std::shared_ptr<SV3Tunestack> library,
                                               SV3PredicatePtr predicate,
                                               std::vector<SV3OrderingTerm> orderingTerms) {
    return SV3EntityQuery(std::move(library), SV3EntityClass::track(), std::move(predicate),
                          std::move(orderingTerms), false);
}

std::optional<int64_t> SV3Track::anyInLibrary(std::shared_ptr<SV3Tunestack> library,
                                              SV3PredicatePtr predicate, unsigned options) {
    return SV3Entity::anyInLibrary(SV3EntityClass::track(), std::move(library),
                                   std::move(predicate), options);
}

bool SV3Track::deleteFromLibrary(SV3Tunestack&, int deletionType,
                                 const std::vector<int64_t>& persistentIDs,
                                 SV3DatabaseConnection& connection) {
    return SV3EntityClass::track().deleteEntities(persistentIDs, deletionType, connection);
}

bool SV3Track::incrementRevisionForRevisionTypeContentWithConnection(
    SV3DatabaseConnection& connection, int deletionType,
    const std::vector<int64_t>& persistentIDs) {
    for (int64_t id : persistentIDs)
        if (!SV3EntityClass::track().incrementRevision(id, deletionType, SV3RevisionTypeContent,
                                                       connection))
            return false;
    return true;
}

} // namespace platform::medialib
