/*
 * Turns raw store rows into checked quantity records and maps quantity kinds to their identifiers
 * and dimensions. One table, kKinds, serves all the lookups. readHealthQuantityRow() checks the
 * shape, then the type, the unit and the amount, and stops at the first failure, so each bad row
 * logs one line.
 */
#include "platform/health/HealthRecordReader.h"

#include "platform/log/SystemLog.h"

#include <array>
#include <cmath>
#include <syslog.h>
#include <utility>

namespace {

struct KindInfo {
    VTQuantityKind kind;
    const char* identifier;
    VTUnit::Dimension dimension;
};

// Must stay in the order of VTQuantityKind, one entry for each kind: two lookups below use the
// enum value as the index without a range check.
constexpr std::array<KindInfo, 7> kKinds = {{
    {VTQuantityKind::ActiveEnergyBurned, "VTQuantityTypeIdentifierActiveEnergyBurned",
     VTUnit::Dimension::Energy},
    {VTQuantityKind::VelbinExerciseTime, "VTQuantityTypeIdentifierVelbinExerciseTime",
     VTUnit::Dimension::Time},
    {VTQuantityKind::VelbinStandHours, "VTQuantityTypeIdentifierVelbinStandHours",
     VTUnit::Dimension::Scalar},
    {VTQuantityKind::StepCount, "VTQuantityTypeIdentifierStepCount", VTUnit::Dimension::Scalar},
    {VTQuantityKind::PushCount, "VTQuantityTypeIdentifierPushCount", VTUnit::Dimension::Scalar},
    {VTQuantityKind::DistanceWalkingRunning, "VTQuantityTypeIdentifierDistanceWalkingRunning",
     VTUnit::Dimension::Length},
    {VTQuantityKind::FlightsClimbed, "VTQuantityTypeIdentifierFlightsClimbed",
     VTUnit::Dimension::Scalar},
}};

// Returns nullopt so that a caller can log and give up on the row in one statement.
std::nullopt_t skipped(const char* table, const std::string& why) {
    platform::log::syslogLine(LOG_WARNING,
                              std::string("health store: skipped a row of ") + table + ": " + why);
    return std::nullopt;
}

} // namespace

std::optional<VTQuantityKind> VTQuantityKindForIdentifier(const std::string& identifier) {
    for (const KindInfo& info : kKinds)
        if (identifier == info.identifier)
            return info.kind;
    return std::nullopt;
}

const char* VTQuantityTypeIdentifierForKind(VTQuantityKind kind) {
    return kKinds[size_t(kind)].identifier;
}

VTUnit::Dimension VTDimensionForKind(VTQuantityKind kind) {
    return kKinds[size_t(kind)].dimension;
}

std::optional<HealthQuantityRecord> readHealthQuantityRow(const std::vector<HealthColumn>& row,
                                                          const char* table) {
    // Comes first because the columns are then read by position without a bounds check.
    if (row.size() != 4)
        return skipped(table, "wrong column count");
    auto* type = std::get_if<std::string>(&row[0]);
    auto* unitText = std::get_if<std::string>(&row[1]);
    auto* when = std::get_if<int64_t>(&row[3]);
    if (!type || !unitText || !when)
        return skipped(table, "a NULL or a value of the wrong kind");
    // The amount may be stored as a real or an integer: 40 and 40.0 both count as 40.
    double value = 0;
    if (auto* real = std::get_if<double>(&row[2]))
        value = *real;
    else if (auto* integer = std::get_if<int64_t>(&row[2]))
        value = double(*integer);
    else
        return skipped(table, "a NULL or a value of the wrong kind");
    auto kind = VTQuantityKindForIdentifier(*type);
    if (!kind)
        return skipped(table, "unknown type " + *type);
    auto unit = VTUnit::unitFromString(*unitText);
    if (!unit)
        return skipped(table, "unknown unit " + *unitText);
    if (unit->dimension() != VTDimensionForKind(*kind))
        return skipped(table, "unit " + *unitText + " does not fit " + *type);
    // Checked after the conversion too: a huge amount in miles is no longer finite in metres.
    double base = value * unit->factorToBase();
    // The product can overflow where the value does not: 1e306 miles times about 1609 passes the
    // largest double, about 1.8e308, and becomes infinite.
    if (!std::isfinite(value) || value < 0 || !std::isfinite(base))
        return skipped(table, "negative or non-finite amount");
    return HealthQuantityRecord{*kind, base, *when};
}
