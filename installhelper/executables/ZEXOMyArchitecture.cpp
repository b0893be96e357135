#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "installhelper/executables/ZEXOArchitecture.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cstring>

bool _isCPUTypeSupported(int32_t cputype, int32_t cpusubtype) {
    int32_t query[2] = {cputype, cpusubtype};
    int32_t grade = 0;
    size_t length = sizeof grade;
    if (platform::simkernel::sysctlByName("kern.grade_cputype", &grade, &length, query,
                                          sizeof query) != 0) {
        installhelper::ZELog(3, "_isCPUTypeSupported", "Error calling kern.grade_cputype : %s", std::strerror(errno));
        return false;
    }
    return grade > 0;
}

bool ZEXOFileMatchesMyArchitecture(const char* path, platform::Error* error) {
    return ZEXOFileMatchesArchitecture(path, _isCPUTypeSupported, error);
}
