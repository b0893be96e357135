/*
 * Turns a predicate, ordering terms and wanted properties into one SELECT and runs it to list,
 * count or delete the matching entities. Everything goes through render, which yields the SQL text
 * and its bound values together, or an invalid result when a name cannot be placed. Reads borrow a
 * connection from the library without write access, while deletion uses a transaction or the
 * caller's connection. Callers must check validity before running the text, because an invalid
 * rendering is empty.
 */
#include "platform/medialib/SV3EntityQuery.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3NegationPredicate.h"
#include "platform/medialib/SV3Tunestack.h"

namespace platform::medialib {

namespace {

// What a restricted query leaves out; a missing stats row is not hidden.
SV3PredicatePtr restrictionFor(const SV3EntityClass& entityClass) {
    // Stays null for database metadata, which then gets no restriction term at all.
    const char* hidden = nullptr;
    if (entityClass.entityType() == SV3EntityTypeTrack)
        hidden = SV3TrackPropertyHidden;
    else if (entityClass.entityType() == SV3EntityTypeContainer)
        hidden = SV3ContainerPropertyIsHidden;
    if (!hidden)
        return nullptr;
    // In SQL, comparing a missing row's NULL with 1 gives NULL, and so does its NOT, so keeping
    // tracks without a stats row rests on how the negation predicate renders that case.
    return SV3NegationPredicate::negationPredicateWithPredicate(
        SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(hidden, 1));
}

} // namespace

// The entity class is held by reference and must outlive the query; the library is kept alive by
// the shared pointer. A null predicate matches every entity the restriction lets through.
SV3EntityQuery::SV3EntityQuery(std::shared_ptr<SV3Tunestack> library,
                               const SV3EntityClass& entityClass, SV3PredicatePtr predicate,
                               std::vector<SV3OrderingTerm> orderingTerms, bool restricted)
    : library_(std::move(library)), entityClass_(entityClass), predicate_(std::move(predicate)),
      orderingTerms_(std::move(orderingTerms)), restricted_(restricted) {}

// Column 0 is always the own key and the properties follow in the order asked. For a track query
// asking for item_stats.user_rating, the text selects the key, then item_stats.user_rating, from
// the own table with item_stats joined.
SV3EntityQuery::Rendered SV3EntityQuery::render(const std::vector<std::string>& properties) const {
    // Collects the tables needed by columns, predicates and ordering alike, so the joins can only
    // be written once all three have been rendered.
    SV3PredicateRendering where;
    std::string columns;
    for (const auto& property : properties) {
        auto placement = entityClass_.placementForProperty(property);
        if (!placement)
            return {};
        where.needTable(placement->table);
        // The leading comma is right even for the first property, because the key column is always
        // written before it.
        columns += ", " + placement->table + "." + placement->column;
    }
    std::vector<SV3PredicatePtr> terms;
    if (restricted_ && !ignoreRestrictions_)
        if (auto restriction = restrictionFor(entityClass_))
            terms.push_back(restriction);
    if (predicate_)
        terms.push_back(predicate_);
    // Each term gets its own parentheses so that an OR inside one cannot bind across the AND.
    // Restriction and predicate together give "(restriction) AND (predicate)".
    for (size_t i = 0; i < terms.size(); ++i) {
        where.sql += i ? " AND (" : "(";
        if (!terms[i]->appendSQL(entityClass_, where))
            return {};
        where.sql += ")";
    }
    std::string order;
    // The first term is the primary sort and later ones break its ties. A property used only for
    // sorting still needs its table joined.
    for (const auto& term : orderingTerms_) {
        auto placement = entityClass_.placementForProperty(term.property);
        if (!placement)
            return {};
        where.needTable(placement->table);
        order += order.empty() ? " ORDER BY " : ", ";
        order += placement->table + "." + placement->column;
        order += term.direction == SV3OrderingDirectionDescending ? " DESC" : " ASC";
    }
    // Rendered for every look-up of an import: appended in place, not through temporaries.
    const std::string& own = entityClass_.databaseTable();
    std::string sql;
    // Only an estimate to save reallocations: two tables reserve 96 + 128 characters beyond the
    // three pieces. Longer joins still fit, as the string grows.
    sql.reserve(96 + columns.size() + where.sql.size() + order.size() + 64 * where.tables.size());
    sql += "SELECT ";
    sql += own;
    sql += '.';
    sql += entityClass_.ownPersistentIDColumn();
    sql += columns;
    sql += " FROM ";
    sql += own;
    // The own table already follows FROM, so only the others are joined.
    for (const auto& table : where.tables)
        if (table != own) {
            sql += ' ';
            sql += entityClass_.joinClauseForTable(table);
        }
    if (!where.sql.empty()) {
        sql += " WHERE ";
        sql += where.sql;
    }
    sql += order;
    return {true, std::move(sql), std::move(where.parameters)};
}

std::string SV3EntityQuery::selectPersistentIDsSQL() const {
    return render().sql;
}

// Renders afresh, as selectPersistentIDsSQL does, so don't change the restriction setting between
// the two calls or the values may no longer fit the text.
std::vector<Value> SV3EntityQuery::persistentIDParameters() const {
    return render().parameters;
}

// Appends to ids without clearing it. On false the list may be partly filled and should not be
// used.
bool SV3EntityQuery::collect(SV3DatabaseConnection& connection, std::vector<int64_t>& ids) const {
    Rendered rendered = render();
    if (!rendered.valid)
        return false;
    auto result = connection.executeQuery(rendered.sql, rendered.parameters);
    return result &&
           result->enumerateRowsWithBlock([&ids](const SV3DatabaseRow& row, size_t, bool*) {
               ids.push_back(row.int64ForColumn(0));
           });
}

// The IDs are gathered first and the block runs after the connection call has returned. The list
// is therefore a snapshot: an entity the block deletes can still be delivered later.
bool SV3EntityQuery::enumeratePersistentIDsUsingBlock(const PersistentIDBlock& block) {
    std::vector<int64_t> ids;
    bool ok = false;
    library_->databaseConnectionAllowingWrites(
        false, [&](SV3DatabaseConnection& c) { ok = collect(c, ids); });
    bool stop = false;
    // Stopping early is not a failure: with five IDs and stop set on the second, the block runs
    // twice and the result is true.
    for (size_t i = 0; ok && i < ids.size() && !stop; ++i)
        block(ids[i], &stop);
    return ok;
}

// Here the block runs while the rows are still being read, and the values vector is reused for
// each row, so copy what must outlast the call.
bool SV3EntityQuery::enumeratePersistentIDsAndProperties(const std::vector<std::string>& properties,
                                                         SV3DatabaseConnection& connection,
                                                         const PropertiesBlock& block) {
    Rendered rendered = render(properties);
    if (!rendered.valid)
        return false;
    auto result = connection.executeQuery(rendered.sql, rendered.parameters);
    std::vector<Value> values(properties.size());
    return result &&
           result->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t, bool* stop) {
               // Shifted by one because column 0 holds the ID: values[0] comes from column 1.
               for (size_t i = 0; i < values.size(); ++i)
                   values[i] = row.valueForColumn(int(i + 1));
               block(row.int64ForColumn(0), values, stop);
           });
}

bool SV3EntityQuery::enumeratePersistentIDsAndProperties(const std::vector<std::string>& properties,
                                                         const PropertiesBlock& block) {
    bool ok = false;
    library_->databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
        ok = enumeratePersistentIDsAndProperties(properties, c, block);
    });
    return ok;
}

// A failed query gives an empty list, just as no match does; use the enumerating method where the
// difference matters.
std::vector<int64_t> SV3EntityQuery::persistentIDs() {
    std::vector<int64_t> ids;
    enumeratePersistentIDsUsingBlock([&ids](int64_t id, bool*) { ids.push_back(id); });
    return ids;
}

// Counts in the database instead of fetching the IDs. Zero also stands for an invalid or failed
// query.
int64_t SV3EntityQuery::countOfEntities() {
    Rendered rendered = render();
    int64_t count = 0;
    if (!rendered.valid)
        return 0;
    library_->databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
        auto result =
            c.executeQuery("SELECT COUNT(*) FROM (" + rendered.sql + ")", rendered.parameters);
        if (result)
            result->enumerateRowsWithBlock([&count](const SV3DatabaseRow& row, size_t, bool*) {
                count = row.int64ForColumn(0);
            });
    });
    return count;
}

// Reads the full list before deleting, so the removal cannot disturb the rows being enumerated,
// and deletes nothing if the read fails. A restricted query leaves hidden entities in place unless
// told to ignore restrictions.
bool SV3EntityQuery::deleteAllEntitiesFromLibrary(int deletionType,
                                                  SV3DatabaseConnection& connection) {
    std::vector<int64_t> ids;
    return collect(connection, ids) && entityClass_.deleteEntities(ids, deletionType, connection);
}

// Look-up and deletion share one transaction, and the block's result tells the library whether
// they succeeded. Callers already holding a connection use the overload above.
bool SV3EntityQuery::deleteAllEntitiesFromLibrary(int deletionType) {
    return library_->performDatabaseTransactionWithBlock(
        [&](SV3DatabaseConnection& c) { return deleteAllEntitiesFromLibrary(deletionType, c); });
}

} // namespace platform::medialib
