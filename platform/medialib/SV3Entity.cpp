/*
 * Reads, writes and creates entities by turning property names into SQL through the SV3EntityClass
 * placements. The shorter overloads get a connection or transaction from the library and pass it
 * to the ones that take a connection, where the work is done. Creation inserts a bare row and then
 * uses the ordinary write path, so both follow the same checks and revision rules.
 */
#include "platform/medialib/SV3Entity.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3Tunestack.h"

#include <algorithm>
#include <map>
#include <random>

namespace platform::medialib {

namespace {

Value pidValue(int64_t id) {
    return Value(static_cast<long long>(id));
}

} // namespace

// The class is kept by reference, not copied, so it must outlive the entity; the shared instances
// from SV3EntityClass::track() and its like do.
SV3Entity::SV3Entity(const SV3EntityClass& entityClass, int64_t persistentID,
                     std::shared_ptr<SV3Tunestack> library)
    : entityClass_(entityClass), persistentID_(persistentID), library_(std::move(library)) {}

// Any returned row sets the flag. A query that fails leaves it false, so false does not prove the
// row is absent.
bool SV3Entity::existsInLibrary() {
    bool exists = false;
    library_->databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
        auto result = c.executeQuery("SELECT 1 FROM " + entityClass_.databaseTable() + " WHERE " +
                                         entityClass_.ownPersistentIDColumn() + " = ?",
                                     {pidValue(persistentID_)});
        if (result)
            result->enumerateRowsWithBlock(
                [&exists](const SV3DatabaseRow&, size_t, bool*) { exists = true; });
    });
    return exists;
}

Value SV3Entity::valueForProperty(const std::string& property) {
    Dictionary values = getValuesForProperties({property});
    auto it = values.find(property);
    return it != values.end() ? it->second : Value();
}

Dictionary SV3Entity::getValuesForProperties(const std::vector<std::string>& properties) {
    Dictionary values;
    library_->databaseConnectionAllowingWrites(
        false, [&](SV3DatabaseConnection& c) { values = getValuesForProperties(properties, c); });
    return values;
}

// Builds one SELECT over the entity's table and the joined tables the properties need. For a
// track's title and user play count it is "SELECT item.title, item_stats.play_count_user FROM item
// LEFT JOIN item_stats ON item_stats.item_pid = item.item_pid WHERE item.item_pid = ?". The left
// join keeps the title readable when the item_stats row is missing.
Dictionary SV3Entity::getValuesForProperties(const std::vector<std::string>& properties,
                                             SV3DatabaseConnection& connection) {
    const std::string& own = entityClass_.databaseTable();
    std::string columns;
    std::vector<std::string> known;
    std::vector<std::string> joins;
    Dictionary values;
    for (const auto& property : properties) {
        // Each requested name gets a null first, so it is in the result even when it is unknown or
        // no row comes back.
        values[property] = Value();
        auto placement = entityClass_.placementForProperty(property);
        if (!placement)
            continue;
        columns += (known.empty() ? "" : ", ") + placement->table + "." + placement->column;
        // known runs parallel to the selected columns: known[i] names column i. Unknown properties
        // enter neither, which keeps the two in step.
        known.push_back(property);
        std::string join = entityClass_.joinClauseForTable(placement->table);
        // Two properties of one joined table need its join once; the entity's own table gives an
        // empty clause and needs none.
        if (!join.empty() && std::find(joins.begin(), joins.end(), join) == joins.end())
            joins.push_back(join);
    }
    // With no known property the SELECT would have no columns, so no query is run.
    if (known.empty())
        return values;
    std::string sql = "SELECT " + columns + " FROM " + own;
    for (const auto& join : joins)
        sql += " " + join;
    sql += " WHERE " + own + "." + entityClass_.ownPersistentIDColumn() + " = ?";
    auto result = connection.executeQuery(sql, {pidValue(persistentID_)});
    if (result)
        result->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t, bool* stop) {
            for (size_t i = 0; i < known.size(); ++i)
                values[known[i]] = row.valueForColumn(int(i));
            *stop = true;
        });
    return values;
}

bool SV3Entity::setValueForProperty(const Value& value, const std::string& property) {
    return setValuesForProperties({value}, {property});
}

bool SV3Entity::setValuesForProperties(const std::vector<Value>& values,
                                       const std::vector<std::string>& properties) {
    return library_->performDatabaseTransactionWithBlock(
        [&](SV3DatabaseConnection& c) { return setValuesForProperties(values, properties, c); });
}

bool SV3Entity::setValuesForProperties(const std::vector<Value>& values,
                                       const std::vector<std::string>& properties,
                                       SV3DatabaseConnection& connection) {
    // Values and properties are matched by position, so lists of unequal length are refused.
    if (values.size() != properties.size())
        return false;
    // Groups the columns by table, so that each table gets one UPDATE however the properties were
    // ordered.
    std::map<std::string, SV3EntityClass::ColumnValues> byTable;
    const auto unsettable = entityClass_.unsettableProperties();
    for (size_t i = 0; i < properties.size(); ++i) {
        auto placement = entityClass_.placementForProperty(properties[i]);
        // All properties are checked before the transaction starts, so one bad name fails the call
        // with nothing written.
        if (!placement ||
            std::find(unsettable.begin(), unsettable.end(), properties[i]) != unsettable.end())
            return false;
        byTable[placement->table].emplace_back(placement->column, values[i]);
    }
    return connection.performTransactionWithBlock([&] {
        for (const auto& [table, columns] : byTable) {
            const std::string pidColumn = entityClass_.persistentIDColumnForTable(table);
            std::string terms;
            SV3DatabaseConnection::Parameters parameters;
            for (const auto& [column, value] : columns) {
                terms += (terms.empty() ? "" : ", ") + column + " = ?";
                parameters.push_back(value);
            }
            // The id is bound last because its mark comes after those of the SET terms.
            parameters.push_back(pidValue(persistentID_));
            if (!connection.executeUpdate("UPDATE " + table + " SET " + terms + " WHERE " +
                                              pidColumn + " = ?",
                                          parameters, nullptr))
                return false;
            // SQLite counts matched rows even when their values stay the same, so 0 means the row
            // is absent. A joined table's row is then inserted with the same columns; a missing
            // row in the entity's own table is not made here.
            if (connection.changes() == 0 && table != entityClass_.databaseTable() &&
                !entityClass_.insertValues(columns, table, persistentID_, connection))
                return false;
        }
        const int revisionType = entityClass_.revisionTypeForProperties(properties);
        // A type past SV3RevisionTypeDynamic needs no revision, and the write succeeds without
        // one.
        return revisionType > SV3RevisionTypeDynamic ||
               entityClass_.incrementRevision(persistentID_, 0, revisionType, connection);
    });
}

std::optional<int64_t> SV3Entity::newWithDictionary(const SV3EntityClass& entityClass,
                                                    const Dictionary& properties,
                                                    std::shared_ptr<SV3Tunestack> library,
                                                    const Dictionary*) {
    std::optional<int64_t> made;
    library->performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& c) {
        made = newWithDictionary(entityClass, properties, c, library);
        // Without an id the block returns false, which reports the creation as failed to the
        // transaction.
        return made.has_value();
    });
    return made;
}

std::optional<int64_t> SV3Entity::newWithDictionary(const SV3EntityClass& entityClass,
                                                    const Dictionary& properties,
                                                    SV3DatabaseConnection& connection,
                                                    std::shared_ptr<SV3Tunestack> library) {
    // One generator per thread, seeded on its first use, so threads share no generator state.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    int64_t id = 0;
    while (id <= 0)
        id = int64_t(generator() >> 1);
    std::vector<Value> values;
    std::vector<std::string> names;
    for (const auto& [name, value] : properties) {
        names.push_back(name);
        values.push_back(value);
    }
    bool ok = connection.performTransactionWithBlock([&] {
        // The row is made first with just its id, because setValuesForProperties updates the
        // entity's own table and never inserts into it.
        if (!entityClass.insertValues({}, entityClass.databaseTable(), id, connection))
            return false;
        SV3Entity entity(entityClass, id, library);
        // With no properties the write path would record no revision, so the new entity's content
        // revision is recorded here.
        if (names.empty())
            return entityClass.incrementRevision(id, 0, SV3RevisionTypeContent, connection);
        // setValuesForProperties records the revision itself for content and dynamic properties.
        // When all the names are of other kinds, such as a track's download identifier, it records
        // none and a content revision is added, so a new entity gets exactly one either way.
        return entity.setValuesForProperties(values, names, connection) &&
               (entityClass.revisionTypeForProperties(names) <= SV3RevisionTypeDynamic ||
                entityClass.incrementRevision(id, 0, SV3RevisionTypeContent, connection));
    });
    return ok ? std::optional(id) : std::nullopt;
}

std::optional<int64_t> SV3Entity::anyInLibrary(const SV3EntityClass& entityClass,
                                               std::shared_ptr<SV3Tunestack> library,
                                               SV3PredicatePtr predicate, unsigned options) {
    SV3EntityQuery query(std::move(library), entityClass, std::move(predicate));
    query.setIgnoreRestrictionsPredicates((options & SV3QueryOptionIgnoreRestrictions) != 0);
    std::optional<int64_t> found;
    // Stops at the first id, so which match is found depends on the order in which the query
    // enumerates.
    query.enumeratePersistentIDsUsingBlock([&found](int64_t id, bool* stop) {
        found = id;
        *stop = true;
    });
    return found;
}

} // namespace platform::medialib
