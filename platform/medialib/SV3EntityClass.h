#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::medialib {

class SV3DatabaseConnection;
class SV3Tunestack;

enum SV3EntityType : int64_t {
    SV3EntityTypeTrack = 0,
    SV3EntityTypeContainer = 1,
    SV3EntityTypeDatabaseMetadata = 2,
};

// Deletion type 0 is no deletion; any other removes the rows and records the entity deleted.
inline constexpr int SV3DeletionTypeDelete = 2;

// Revision types: 0 content, 1 dynamic (plays, ratings), 2 neither, 3 none yet.
enum SV3RevisionType : int {
    SV3RevisionTypeContent = 0,
    SV3RevisionTypeDynamic = 1,
    SV3RevisionTypeOther = 2,
    SV3RevisionTypeNone = 3,
};

// Where a property lives: only the registry makes these, so every table and column that
// reaches SQL text comes from its rows, never from a caller's string.
struct SV3PropertyPlacement {
    std::string table;
    std::string column;
};

// One kind of library entity, looked up by class name among a fixed set ("SV3Track",
// "SV3Container", "SV3DatabaseMetadata"): its tables, its properties and their placement.
class SV3EntityClass {
public:
    using ColumnValues = std::vector<std::pair<std::string, Value>>;

    struct Property {
        const char* name;
        const char* table;
        const char* column;
        bool unsettable;
        SV3RevisionType change;
    };
    struct JoinedTable {
        const char* table;
        const char* persistentIDColumn;
    };

    // Null for any other name.
    static const SV3EntityClass* named(std::string_view className);
    static const SV3EntityClass& track();
    static const SV3EntityClass& container();
    static const SV3EntityClass& databaseMetadata();

    const std::string& className() const { return className_; }
    SV3EntityType entityType() const { return entityType_; }
    const std::string& databaseTable() const { return table_; }
    // The own table's key column, as it appears in queries.
    const std::string& ownPersistentIDColumn() const { return pidColumn_; }
    std::vector<std::string> unsettableProperties() const;

    // Null for a property the class does not know; the persistent-ID property is placed in
    // the own table's key column.
    std::optional<SV3PropertyPlacement> placementForProperty(std::string_view property) const;
    // Empty for a property of the own table (and for an unknown one).
    std::vector<std::string> joinClausesForProperty(std::string_view property) const;
    std::string foreignDatabaseTableForProperty(std::string_view property) const;
    std::string foreignColumnForProperty(std::string_view property) const;
    // Empty for a table the class does not use.
    std::string persistentIDColumnForTable(std::string_view table) const;
    // The LEFT JOIN that brings a table in beside the own one; empty for the own or unknown.
    std::string joinClauseForTable(std::string_view table) const;
    bool libraryContentsChangeForProperty(std::string_view property) const;
    bool libraryDynamicChangeForProperty(std::string_view property) const;
    // The lowest of the properties' changes: 0 content, 1 dynamic, 2 other, 3 none.
    SV3RevisionType revisionTypeForProperties(const std::vector<std::string>& properties) const;

    // Inserts one row of this class's table with the columns given; a column the registry
    // does not place in that table fails without SQL.
    bool insertValues(const ColumnValues& values, const std::string& table, int64_t persistentID,
                      SV3DatabaseConnection& connection) const;
    bool incrementRevisionWithLibrary(SV3Tunestack& library, int64_t persistentID, int deletionType,
                                      int revisionType, SV3DatabaseConnection& connection) const;
    bool incrementRevision(int64_t persistentID, int deletionType, int revisionType,
                           SV3DatabaseConnection& connection) const;
    // The same rows as incrementRevision for each ID in turn, a few hundred per statement.
    bool incrementRevisions(const std::vector<int64_t>& persistentIDs, int deletionType,
                            int revisionType, SV3DatabaseConnection& connection) const;
    // Removes the entities' rows from every table that holds them (memberships and artwork
    // tokens included) and, unless the deletion type is 0, records each deleted.
    bool deleteEntities(const std::vector<int64_t>& persistentIDs, int deletionType,
                        SV3DatabaseConnection& connection) const;

    SV3EntityClass(std::string className, SV3EntityType type, std::string table,
                   std::string pidColumn, std::vector<JoinedTable> joined,
                   std::vector<Property> properties);
    // The name index points into the class's own properties.
    SV3EntityClass(const SV3EntityClass&) = delete;
    SV3EntityClass& operator=(const SV3EntityClass&) = delete;

private:
    const Property* find(std::string_view property) const;
    bool placesColumn(std::string_view table, std::string_view column) const;

    std::string className_;
    SV3EntityType entityType_;
    std::string table_;
    std::string pidColumn_;
    std::vector<JoinedTable> joined_;
    std::vector<Property> properties_;
    // Every query and write asks by name: hashed, not scanned.
    std::unordered_map<std::string_view, const Property*> byName_;
};

} // namespace platform::medialib
