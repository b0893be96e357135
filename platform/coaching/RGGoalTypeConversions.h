#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Goal types: 1 move, 2 exercise, 3 stand, 4 all three rings; type t is bit t − 1 of a bit
// field. Other bits and types are dropped.
std::vector<uint64_t> RGGoalTypeArrayFromBitfield(uint64_t bitfield);
uint64_t RGGoalTypeBitfieldFromArray(const std::vector<uint64_t>& goalTypes);
// "move", "exercise", "stand", "all" (any case); 0 for anything else.
uint64_t VTDailyGoalTypeFromString(const std::string& name);
