/*
 * Writes one list of values to one list of properties for each persistent ID in the request,
 * stopping at the first ID that fails. run() turns database exceptions into a failure and hands
 * over to setValuesForEveryID(), which calls setValues() per ID. The first ID that gets that far
 * has place() sort the properties into tables and columns; the result is kept in placement_ and
 * reused for later IDs. writeTables() then updates or inserts per table. Revisions are bumped per
 * ID inside a client's transaction, or collected in pendingRevisions_ and bumped together after
 * the loop.
 */
#include "songlibrary/Daemon/operations/SVDSetValuesForPropertiesOperation.h"

#include "platform/log/Format.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

#include <algorithm>

namespace songvaultd {

using platform::Error;
using platform::log::format;
namespace medialib = platform::medialib;
namespace W = SVWriterWords;

namespace {

// A missing key, or a value that is not an array, reads as an empty list. The fallback is static
// because the function returns a reference, which must outlive the call.
const platform::Array& arrayOr(const platform::Dictionary& attributes, const char* key) {
    static const platform::Array none;
    const auto* array = platform::get<platform::Array>(attributes, key);
    return array ? *array : none;
}

// A name that reaches SQL text as a column.
bool isWord(const std::string& name) {
    // Column names cannot be bound as SQL parameters, so they are joined into the statement and
    // limited here to ASCII letters, digits and underscore. "play_count" passes; "a b", "a.b" and
    // the empty name do not.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

std::string classNameOf(const medialib::SV3EntityClass* entityClass) {
    return entityClass ? entityClass->className() : "(null)";
}

Error badRequest(const char* words, const std::string& entityClass, const std::string& what) {
    return writerErrorWithCode(SVWriterErrorBadRequest, format(words, entityClass, what));
}

bool hasRow(medialib::SV3DatabaseConnection& connection, const std::string& table,
            const std::string& pidColumn, int64_t persistentID) {
    auto result =
        connection.executeQuery("SELECT 1 FROM " + table + " WHERE " + pidColumn + " = ? LIMIT 1;",
                                {platform::Value(persistentID)});
    bool found = false;
    // One row is enough, so the block sets the flag and stops the enumeration in the same
    // assignment.
    if (result)
        result->enumerateRowsWithBlock(
            [&](const medialib::SV3DatabaseRow&, size_t, bool* stop) { found = *stop = true; });
    return found;
}

} // namespace

void SVDSetValuesForPropertiesOperation::run(medialib::SV3DatabaseConnection& connection) {
    try {
        setValuesForEveryID(connection);
    } catch (const medialib::SV3DatabaseException& e) {
        failWithDatabaseException(
            e.description(),
            "[SVDSetValuesForPropertiesOperation] Exception while setting values: ");
    }
    // Runs after the normal path and after a caught exception alike. setValues() returns false
    // without an error when cancelled, so cancellation is dealt with here.
    failIfCancelled();
}

void SVDSetValuesForPropertiesOperation::setValuesForEveryID(
    medialib::SV3DatabaseConnection& connection) {
    const auto& attributes = *this->attributes();
    const auto& ids =
        arrayOr(attributes, medialib::SVDatabaseOperationAttributePersistentIDsArrayKey);
    const auto& values = arrayOr(attributes, medialib::SVDatabaseOperationAttributeValuesKey);
    const auto& properties =
        arrayOr(attributes, medialib::SVDatabaseOperationAttributePropertiesKey);
    const auto* className = platform::get<std::string>(
        attributes, medialib::SVDatabaseOperationAttributeEntityClassKey);
    const auto* entityClass = className ? medialib::SV3EntityClass::named(*className) : nullptr;
    // Starts out false, so a request with no IDs, where the loop body does not run, finishes as a
    // failure without an error.
    bool result = false;
    std::optional<Error> error;
    for (const auto& id : ids) {
        error.reset();
        // An ID that is not an integer fails the run without reaching setValues(), and is logged
        // as 0.
        const int64_t persistentID = id.isInteger() ? id.asInt() : 0;
        result = id.isInteger() &&
                 setValues(values, properties, entityClass, persistentID, connection, error);
        if (!result) {
            medialib::SVLogForCategory(medialib::SVLogCategoryWriter)
                .error("[SVDSetValuesForPropertiesOperation] Failed to set values for persistent "
                       "ID %lld",
                       (long long)persistentID);
            break;
        }
    }
    // An entry in pendingRevisions_ means writeTables() has run, so entityClass is not null and
    // placement_ is set; both are dereferenced on the strength of that. With empty values, or in a
    // client's transaction, the list stays empty and this step is skipped.
    if (result && !pendingRevisions_.empty()) {
        result = entityClass->incrementRevisions(pendingRevisions_, 0, placement_->revisionType,
                                                 connection);
        if (!result)
            medialib::SVLogForCategory(medialib::SVLogCategoryWriter)
                .error("[SVDSetValuesForPropertiesOperation] Failed to bump the revisions of "
                       "%lu persistent IDs",
                       (unsigned long)pendingRevisions_.size());
    }
    finishWith(result, error);
}

bool SVDSetValuesForPropertiesOperation::setValues(const platform::Array& values,
                                                   const platform::Array& properties,
                                                   const medialib::SV3EntityClass* entityClass,
                                                   int64_t persistentID,
                                                   medialib::SV3DatabaseConnection& connection,
                                                   std::optional<Error>& error) {
    if (isCancelled())
        return false;
    // No values means nothing to write and counts as success, even if properties were named,
    // because this comes before the length check.
    if (values.empty())
        return true;
    // Must come before place(), which walks the properties and reads values at the same index.
    if (values.size() != properties.size()) {
        error = writerErrorWithCode(SVWriterErrorMissingAttributes,
                                    "Values and properties arrays are not equal length.");
        return false;
    }
    // Values, properties and class are the same for each ID, so the work is done once. A placement
    // error is stored with it and copied out below.
    if (!placement_) {
        Placement made{{}, medialib::SV3RevisionTypeNone, std::nullopt};
        made.error = place(values, properties, entityClass, made.placed, made.revisionType);
        placement_ = std::move(made);
    }
    error = placement_->error;
    // Nothing placed means each property was one that place() skips; that fails without an error.
    // This test also guards the dereference of entityClass below: with no class, place() either
    // reports an error or places nothing.
    if (error || isCancelled() || placement_->placed.empty())
        return false;
    const auto write = [&] {
        return writeTables(placement_->placed, *entityClass, persistentID, placement_->revisionType,
                           connection, error);
    };
    // An ID's tables change together. In the operation's own transaction a failure rolls
    // everything back, so only a client's transaction needs a level per ID.
    if (runsInOwnTransaction())
        return write();
    bool result = false;
    // The outcome goes two ways: returned from the block to the transaction, and kept in result
    // for the caller.
    connection.performTransactionWithBlock([&] { return result = write(); });
    return result;
}

std::optional<Error> SVDSetValuesForPropertiesOperation::place(
    const platform::Array& values, const platform::Array& properties,
    const medialib::SV3EntityClass* entityClass, Placed& placed, int& revisionType) const {
    const auto unsettable =
        entityClass ? entityClass->unsettableProperties() : std::vector<std::string>{};
    for (size_t i = 0; i < properties.size(); ++i) {
        // A property that is not a string still gets a printable form, so the error that rejects
        // it further down can name it.
        const std::string property =
            properties[i].isString() ? properties[i].asString() : properties[i].description();
        // Unsettable properties and the persistent ID are passed over without an error, and their
        // values are dropped. The class check comes after this, so a missing class is reported
        // only for a property that would really be written.
        if (std::find(unsettable.begin(), unsettable.end(), property) != unsettable.end() ||
            property == medialib::SV3EntityPropertyPersistentID)
            continue;
        if (!entityClass)
            return badRequest(W::kNoTable, classNameOf(entityClass), property);
        // std::min keeps the lowest revision type met so far, so one property with a lower type
        // decides it for the whole set, whatever the order of the properties.
        if (entityClass->libraryContentsChangeForProperty(property))
            revisionType = std::min(revisionType, int(medialib::SV3RevisionTypeContent));
        else if (entityClass->libraryDynamicChangeForProperty(property))
            revisionType = std::min(revisionType, int(medialib::SV3RevisionTypeDynamic));
        else
            revisionType = std::min(revisionType, int(medialib::SV3RevisionTypeOther));
        // A property with no placement of its own belongs to the entity's main table, under a
        // column of the same name.
        auto placement = entityClass->placementForProperty(property);
        const std::string table = placement ? placement->table : entityClass->databaseTable();
        const std::string column = placement ? placement->column : property;
        if (!properties[i].isString() || !isWord(column))
            return badRequest(W::kNoColumn, entityClass->className(), property);
        // Groups columns by table while keeping the order in which tables first appear. Properties
        // a, b, c, with b in table T and the others in the main table M, give M: a, c and then T:
        // b, so each table is written with one statement.
        auto slot = std::find_if(placed.begin(), placed.end(),
                                 [&](const auto& entry) { return entry.first == table; });
        if (slot == placed.end())
            slot = placed.insert(placed.end(), {table, {}});
        slot->second.emplace_back(column, values[i]);
    }
    return std::nullopt;
}

bool SVDSetValuesForPropertiesOperation::writeTables(const Placed& placed,
                                                     const medialib::SV3EntityClass& entityClass,
                                                     int64_t persistentID, int revisionType,
                                                     medialib::SV3DatabaseConnection& connection,
                                                     std::optional<Error>& error) {
    bool result = false;
    for (const auto& [table, columns] : placed) {
        // The entity's own table is only ever updated. Another table may have no row for this ID
        // yet, in which case one is inserted with the given columns.
        const bool own = table == entityClass.databaseTable();
        const std::string pidColumn = own ? entityClass.ownPersistentIDColumn()
                                          : entityClass.persistentIDColumnForTable(table);
        if (pidColumn.empty()) {
            error = badRequest(W::kNoPidColumn, entityClass.className(), table);
            return false;
        }
        Error failure;
        if (!own && !hasRow(connection, table, pidColumn, persistentID)) {
            result = entityClass.insertValues(columns, table, persistentID, connection);
            // insertValues() has no error parameter, so the connection's last error is read
            // straight after it fails, before another statement can replace it.
            if (!result)
                failure = connection.sqliteError();
        } else {
            std::string terms;
            medialib::SV3DatabaseConnection::Parameters parameters;
            // Builds the SET list and its parameters in step, as the placeholders are matched by
            // position. Columns a and b give "a = ?, b = ?" with the parameters value of a, value
            // of b, then the persistent ID for the WHERE clause.
            for (const auto& [column, value] : columns) {
                terms += (terms.empty() ? "" : ", ") + column + " = ?";
                parameters.push_back(value);
            }
            parameters.push_back(platform::Value(persistentID));
            result = connection.executeUpdate("UPDATE " + table + " SET " + terms + " WHERE " +
                                                  pidColumn + " = ?;",
                                              parameters, &failure);
        }
        if (!result) {
            // An error without a domain was never filled in, so it is not passed on; the run then
            // fails without one.
            if (!failure.domain().empty())
                error = failure;
            return false;
        }
    }
    // Types above Dynamic leave the revisions alone; the values written are the whole change.
    if (revisionType > medialib::SV3RevisionTypeDynamic)
        return result;
    // Deferred to setValuesForEveryID(), which bumps the collected IDs in one call once the loop
    // has succeeded.
    if (runsInOwnTransaction()) {
        pendingRevisions_.push_back(persistentID);
        return true;
    }
    // In a client's transaction the bump happens inside this ID's nested transaction, and its
    // result becomes the block's result, so values and revision succeed or fail together.
    return entityClass.incrementRevisionWithLibrary(*library(), persistentID, 0, revisionType,
                                                    connection);
}

} // namespace songvaultd
