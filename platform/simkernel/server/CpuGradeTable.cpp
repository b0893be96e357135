/*
 * Looks up a CPU type and subtype in a property list and returns its grade. The file is read again
 * at each gradeFor call, so a change to it counts from the next call; when there is none, the
 * default table is written first and then read like any other.
 */
#include "platform/simkernel/server/CpuGradeTable.h"

#include "platform/foundation/PropertyList.h"

#include <unistd.h>

namespace platform::simkernel {

// What a restored watch runs: its own CPU, type 12 subtype 12.
static constexpr CpuGradeTable::Row kRestoreGrades[] = {
    {12, 12, 1},
};

static Dictionary rowValue(const CpuGradeTable::Row& row) {
    return {{"CPUType", int64_t(row.cpuType)},
            {"CPUSubtype", int64_t(row.cpuSubtype)},
            {"Grade", uint64_t(row.grade)}};
}

static bool rowMatches(const Value& row, int32_t cpuType, int32_t cpuSubtype) {
    const Value* type = row.find("CPUType");
    const Value* subtype = row.find("CPUSubtype");
    return type && subtype && type->isInteger() && subtype->isInteger() &&
           int32_t(type->asInt()) == cpuType && int32_t(subtype->asInt()) == cpuSubtype;
}

Array CpuGradeTable::defaultTable() {
    Array rows;
    for (const auto& row : kRestoreGrades)
        rows.push_back(rowValue(row));
    return rows;
}

uint32_t CpuGradeTable::gradeFor(int32_t cpuType, int32_t cpuSubtype) const {
    // A file that exists but holds no array is left as it is and grades everything 0.
    if (::access(path_.c_str(), F_OK) != 0)
        writePropertyListFile(path_, defaultTable(), PropertyListFormat::Xml);
    auto table = readPropertyListFile(path_);
    if (!table || !table->isArray())
        return 0;
    for (const Value& row : table->asArray()) {
        if (!row.isDictionary() || !rowMatches(row, cpuType, cpuSubtype))
            continue;
        // The first matching row decides, even when its Grade is missing or no integer, which
        // gives 0.
        const Value* grade = row.find("Grade");
        return grade && grade->isInteger() ? uint32_t(grade->asUInt()) : 0;
    }
    return 0;
}

} // namespace platform::simkernel
