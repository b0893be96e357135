#include "platform/metrics/MetricPost.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/protobuf/PBMessage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace platform::protobuf;

struct Sample : PBMessage<Sample> {
    PBScalar<uint32_t> duration;
    PBString build;
    static std::span<const PBField> fieldTable() {
        using T = PBFieldType;
        static constexpr PBField kFields[] = {
            pbField<T::Uint32, &Sample::duration>(1, "duration"),
            pbField<T::String, &Sample::build>(2, "build"),
        };
        return kFields;
    }
};

std::string bytesOf(const Sample& sample) {
    platform::Data data = sample.data();
    return std::string(data.begin(), data.end());
}

class MetricPostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
    }

    testsupport::TempDir dir_{"metrics"};
    std::string root_ = dir_.file("root");
};

TEST_F(MetricPostTest, EachPostIsAFileOfTheExactBytesInOrder) {
    Sample first, second;
    first.duration = {12, true};
    first.build = std::string("14A\0x", 5);
    second.duration = {0xffffffffu, true};
    ASSERT_TRUE(ZXQPostMetric(0x680001, first));
    ASSERT_TRUE(ZXQPostMetric(0x680001, second));
    ASSERT_TRUE(ZXQPostMetric(7, second));

    auto files = platform::metrics::postedMetricFiles(0x680001);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], root_ + "/private/var/db/metrics/6815745-1.pb");
    EXPECT_EQ(*platform::readFile(files[0]), bytesOf(first));
    EXPECT_EQ(*platform::readFile(files[1]), bytesOf(second));
    EXPECT_EQ(platform::metrics::postedMetricFiles(7).size(), 1u);
}

TEST_F(MetricPostTest, PostsFromSeveralProcessesEachKeepTheirOwnFile) {
    std::vector<pid_t> children;
    for (uint32_t i = 0; i < 4; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            Sample sample;
            for (uint32_t j = 0; j < 10; ++j) {
                sample.duration = {i * 100 + j + 1, true};
                if (!ZXQPostMetric(9, sample))
                    _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<uint32_t> seen;
    for (const std::string& file : platform::metrics::postedMetricFiles(9)) {
        auto bytes = platform::readFile(file);
        ASSERT_TRUE(bytes.ok());
        auto sample = Sample::initWithData(
            std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(sample && sample->duration.has);
        seen.insert(sample->duration.value);
    }
    EXPECT_EQ(seen.size(), 40u);
}

TEST_F(MetricPostTest, AnUnwritableDirectoryFailsThePost) {
    ASSERT_TRUE(platform::writeFileAtomically(root_ + "/private/var/db/metrics", "not a folder"));
    EXPECT_FALSE(ZXQPostMetric(1, Sample{}));
}

} // namespace
