#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// The calendar database file's tables as data: each table is one constexpr array of columns,
// so the loader, the insert and the update all walk the same rows. Column names never come
// from outside; every value is bound.
namespace platform::caldb {

enum class ColumnKind { Text, Int, Bool, Real, Blob, Ref };

struct Column {
    std::string_view name;
    ColumnKind kind;
};

// Participant.role.
inline constexpr int kParticipantRoleAttendee = 1;
inline constexpr int kParticipantRoleOrganizer = 2;

enum class TableId { Store, Calendar, CalendarItem, Participant, Alarm, Settings };

struct TableInfo {
    TableId id;
    std::string_view name;
    std::span<const Column> columns;

    // The index of a column, or -1.
    int indexOf(std::string_view column) const;
};

const TableInfo& tableInfo(TableId id);

// CREATE statements for a fresh file (every row number AUTOINCREMENT: never reused).
std::string_view schemaSql();

// A column a file made before it lacks, added when the file is opened.
struct ColumnUpgrade {
    std::string_view table;
    std::string_view column;
    std::string_view declaration;
};
std::span<const ColumnUpgrade> schemaUpgrades();

} // namespace platform::caldb
