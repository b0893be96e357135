#pragma once

#include "platform/health/VTUnit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What a stored row holds, column by column, as the store reads it (SQLite's five kinds).
using HealthColumn =
    std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>>;

// The kinds of quantity the stand-in keeps, by their type identifiers.
enum class VTQuantityKind {
    ActiveEnergyBurned,
    VelbinExerciseTime,
    VelbinStandHours,
    StepCount,
    PushCount,
    DistanceWalkingRunning,
    FlightsClimbed,
};
std::optional<VTQuantityKind> VTQuantityKindForIdentifier(const std::string& identifier);
const char* VTQuantityTypeIdentifierForKind(VTQuantityKind kind);
// The dimension a kind's amounts must be in.
VTUnit::Dimension VTDimensionForKind(VTQuantityKind kind);

// A sample or goal row once checked: the amount in its dimension's base unit.
struct HealthQuantityRecord {
    VTQuantityKind kind;
    double baseValue;
    int64_t when; // seconds since 1970 for a sample, a day index for a goal
};

// Rows come from every process that writes the store, so each is checked before it counts:
// (type TEXT, unit TEXT, value REAL, when INTEGER). A NULL, a wrong kind, an unknown type or
// unit, a unit of another dimension, or a negative or non-finite value makes the row skipped,
// with a log line naming the table; the reading goes on.
std::optional<HealthQuantityRecord> readHealthQuantityRow(const std::vector<HealthColumn>& row,
                                                          const char* table);
