#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

namespace testsupport {

// A daemon's resident size when the object is made, and whether it has grown by less than the
// allowance since. Where resident size means nothing (see ProcessProbe.h), or it could not be
// read, it always holds.
class ResidentMemoryBound {
public:
    static constexpr long kDefaultAllowanceKB = 64 * 1024;

    explicit ResidentMemoryBound(pid_t pid, long allowanceKB = kDefaultAllowanceKB);
    ::testing::AssertionResult held() const;

private:
    pid_t pid_;
    long allowanceKB_;
    long beforeKB_;
};

} // namespace testsupport
