#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/KernelFacilities.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace sk = platform::simkernel;

namespace {

class CpuGradeTest : public simkerneltest::SimKernelTest {
protected:
    static int grade(int32_t type, int32_t subtype, uint32_t* out) {
        int32_t query[2] = {type, subtype};
        size_t length = sizeof(*out);
        return sk::sysctlByName("kern.grade_cputype", out, &length, query, sizeof(query));
    }
};

TEST_F(CpuGradeTest, RestoredTableRunsItsOwnCpuOnly) {
    struct Case {
        int32_t type, subtype;
        uint32_t grade;
    } cases[] = {{12, 12, 1}, {12, 9, 0}, {7, 3, 0}, {-1, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subtype));
        uint32_t out = 99;
        ASSERT_EQ(grade(c.type, c.subtype, &out), 0);
        EXPECT_EQ(out, c.grade);
    }
    // The table the kernel answered from is under the root, where a test may change it.
    platform::Array rows{platform::Dictionary{{"CPUType", 7}, {"CPUSubtype", 3}, {"Grade", 4}}};
    ASSERT_TRUE(platform::writePropertyListFile(platform::DevicePath("/.sim/cpugrades.plist"),
                                                rows, platform::PropertyListFormat::Xml)
                    .ok());
    uint32_t out = 0;
    ASSERT_EQ(grade(7, 3, &out), 0);
    EXPECT_EQ(out, 4u);
    ASSERT_EQ(grade(12, 12, &out), 0);
    EXPECT_EQ(out, 0u);
}

TEST_F(CpuGradeTest, QueryMustBeTwoWords) {
    uint32_t out = 0;
    size_t length = sizeof(out);
    int32_t one = 12;
    EXPECT_EQ(sk::sysctlByName("kern.grade_cputype", &out, &length, &one, sizeof(one)), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(sk::sysctlByName("kern.grade_cputype", &out, &length, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
