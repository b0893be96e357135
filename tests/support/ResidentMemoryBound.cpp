/*
 * Takes VmRSS once at construction as the baseline and again at each held(), which compares the
 * two. Growth must stay strictly below the allowance: from 10000 kB with the default 65536, 75535
 * passes and 75536 fails.
 */
#include "tests/support/ResidentMemoryBound.h"

#include "tests/support/ProcessProbe.h"

namespace testsupport {

ResidentMemoryBound::ResidentMemoryBound(pid_t pid, long allowanceKB)
    : pid_(pid), allowanceKB_(allowanceKB), beforeKB_(statusField(pid, "VmRSS")) {}

::testing::AssertionResult ResidentMemoryBound::held() const {
    if (!kResidentMemoryIsMeaningful || beforeKB_ <= 0)
        return ::testing::AssertionSuccess();
    const long now = statusField(pid_, "VmRSS");
    if (now < beforeKB_ + allowanceKB_)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << now << " kB resident after the attacks, " << beforeKB_ << " kB before";
}

} // namespace testsupport
