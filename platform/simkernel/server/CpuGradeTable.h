#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace platform::simkernel {

// The kernel's answer to "kern.grade_cputype": how well this device runs a CPU type and
// subtype (0: it cannot). Read from <root>/.sim/cpugrades.plist, an array of
// {CPUType, CPUSubtype, Grade}; a root without one gets the restore's table.
class CpuGradeTable {
public:
    struct Row {
        int32_t cpuType;
        int32_t cpuSubtype;
        uint32_t grade;
    };

    explicit CpuGradeTable(std::string path) : path_(std::move(path)) {}

    uint32_t gradeFor(int32_t cpuType, int32_t cpuSubtype) const;

    static Array defaultTable();

private:
    std::string path_;
};

} // namespace platform::simkernel
