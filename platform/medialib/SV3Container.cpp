/*
 * Builds the queries for container entities and clears container memberships of tracks outside the
 * library. Both removal calls build a condition on item_pid and hand it to removeMemberships,
 * which reads the affected containers, deletes the rows and then raises each container's revision
 * on the same connection. The remaining functions forward to SV3Entity, SV3EntityQuery or the
 * track order table, or check the header of smart criteria.
 */
#include "platform/medialib/SV3Container.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3DatabaseStatementRenderer.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3TrackOrder.h"

#include <algorithm>
#include <iterator>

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

namespace {

// Asking for items outside the set of library items, not for items with in_my_library 0, also
// catches memberships whose item row is gone or whose flag is NULL. It holds no placeholder, so
// parameters of a condition appended to it bind from the first one on.
constexpr const char* kNonLibraryMembership =
    "item_pid NOT IN (SELECT item_pid FROM item WHERE in_my_library != 0)";

// Opens no transaction of its own: when a revision fails after the DELETE, false is returned with
// the rows already deleted, and undoing that is up to a transaction held by the caller.
bool removeMemberships(const std::string& condition, const std::vector<Value>& parameters,
                       SV3DatabaseConnection& connection) {
    // The containers have to be collected before the DELETE, since the rows it removes are what
    // names them.
    std::vector<int64_t> containers;
    auto result = connection.executeQuery(
        "SELECT DISTINCT container_pid FROM container_item WHERE " + condition, parameters);
    if (!result || !result->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t, bool*) {
            containers.push_back(row.int64ForColumn(0));
        }))
        return false;
    // With no matching row there is nothing to delete and no revision to raise, which counts as
    // success.
    if (containers.empty())
        return true;
    if (!connection.executeUpdate("DELETE FROM container_item WHERE " + condition, parameters,
                                  nullptr))
        return false;
    // DISTINCT above gives one revision per container, however many of its tracks went: three rows
    // removed from one container raise it once.
    for (int64_t id : containers)
        if (!SV3EntityClass::container().incrementRevision(id, 0, SV3RevisionTypeContent,
                                                           connection))
            return false;
    return true;
}

} // namespace

bool SV3Container::removeNonLibraryItemsFromContainersInLibrary(SV3Tunestack&,
                                                                SV3DatabaseConnection& connection) {
    return removeMemberships(kNonLibraryMembership, {}, connection);
}

bool SV3Container::removeAnyNonLibraryItemsInPersistentIDs(
    const std::vector<int64_t>& persistentIDs, SV3Tunestack&, SV3DatabaseConnection& connection) {
    std::vector<Value> ids;
    for (int64_t id : persistentIDs)
        ids.push_back(Value(static_cast<long long>(id)));
    // Both parts must hold, so a given track that is in the library keeps its memberships. The ids
    // travel as bound parameters, one for each placeholder counted by ids.size().
    const std::string condition =
        std::string(kNonLibraryMembership) + " AND " +
        SV3DatabaseStatementRenderer::statementWithPrefix("item_pid", ids.size());
    return removeMemberships(condition, ids, connection);
}

} // namespace platform::medialib

namespace platform::medialib {

uint32_t SV3Container::trackOrderFromProtocolSortType(int32_t sortType) {
    return TrackOrderForProtocolSortType(sortType);
}

bool SV3Container::smartCriteriaCanBeEvaluated(const Value& criteria) {
    static constexpr uint8_t kMagic[] = {'S', 'V', 'S', 'C', 1};
    // The size test comes first because std::equal reads five bytes from the data. Exactly five
    // matching bytes pass, "SVSC" alone fails, and so does "SVSC" followed by 2; bytes after the
    // fifth are not looked at.
    if (!criteria.isData() || criteria.asData().size() < sizeof kMagic)
        return false;
    return std::equal(std::begin(kMagic), std::end(kMagic), criteria.asData().begin());
}

} // namespace platform::medialib
