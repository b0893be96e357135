#include "platform/coaching/RGGoalTypeConversions.h"

#include <algorithm>
#include <cctype>

namespace {
constexpr uint64_t kLastGoalType = 4;
} // namespace

std::vector<uint64_t> RGGoalTypeArrayFromBitfield(uint64_t bitfield) {
    std::vector<uint64_t> out;
    for (uint64_t t = 1; t <= kLastGoalType; ++t)
        if (bitfield & (uint64_t(1) << (t - 1)))
            out.push_back(t);
    return out;
}

uint64_t RGGoalTypeBitfieldFromArray(const std::vector<uint64_t>& goalTypes) {
    uint64_t bits = 0;
    for (uint64_t t : goalTypes)
        if (t >= 1 && t <= kLastGoalType)
            bits |= uint64_t(1) << (t - 1);
    return bits;
}

uint64_t VTDailyGoalTypeFromString(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const char* names[] = {"move", "exercise", "stand", "all"};
    for (uint64_t t = 1; t <= kLastGoalType; ++t)
        if (lower == names[t - 1])
            return t;
    return 0;
}
