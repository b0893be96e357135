#include "containers/operations/QRVDiskUsage.h"

#include "containers/operations/QRVContainerInfo.h"
#include "tests/containers/operations/OperationsFixture.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using crated::QRVDiskUsage;
using platform::Value;

class QRVDiskUsageTest : public operationstest::OperationsFixture {
protected:
    uint64_t usage(const Record& record, uint64_t* code) {
        return QRVDiskUsage::diskUsageForUserId(*daemon, record->uid(), Value(record->uuid()),
                                                record->identifier(), record->containerClass(),
                                                code);
    }
    static void writeBytes(const std::string& path, size_t size) {
        writeFile(path, std::string(size, 'x'));
    }
};

TEST_F(QRVDiskUsageTest, HardLinkedFilesCountOnce) {
    auto app = make("com.example.app");
    ASSERT_TRUE(app);
    uint64_t code = 1;
    const uint64_t empty = usage(app, &code);
    writeBytes(app->url().path() + "/Documents/big", 256 * 1024);
    const uint64_t one = usage(app, &code);
    ASSERT_EQ(::link((app->url().path() + "/Documents/big").c_str(),
                     (app->url().path() + "/tmp/again").c_str()),
              0);
    EXPECT_EQ(usage(app, &code), one);
    EXPECT_GE(one - empty, 256u * 1024);
    EXPECT_EQ(code, 1u);
    EXPECT_FALSE(app->info() && app->info()->count(crated::kQRVStaticDiskUsageKey))
        << "data containers keep no figure";
}

TEST_F(QRVDiskUsageTest, ABundleIsMeasuredOnceAndItsFigureKept) {
    auto bundle = make("com.example.bundle", crated::kQRVContainerClassBundleApplication, 33);
    ASSERT_TRUE(bundle);
    writeBytes(bundle->url().path() + "/payload", 128 * 1024);
    uint64_t code = 1;
    const uint64_t measured = usage(bundle, &code);
    EXPECT_GE(measured, 128u * 1024);
    restart();
    auto stored = crated::QRVContainerInfo::infoValueForKey(
        *daemon, Value(crated::kQRVStaticDiskUsageKey), 33, Value(bundle->uuid()),
        "com.example.bundle", 1, true, &code);
    ASSERT_TRUE(stored) << code;
    EXPECT_EQ(stored->asUInt(), measured);

    writeBytes(bundle->url().path() + "/more", 512 * 1024);
    EXPECT_EQ(usage(bundle, &code), measured) << "the kept figure, not a new measure";
    EXPECT_EQ(code, 1u);
}

TEST_F(QRVDiskUsageTest, FailuresAnswerZero) {
    auto app = make("com.example.app");
    ASSERT_TRUE(app);
    struct Case {
        const char* name;
        Value uuid;
        uint64_t containerClass;
        uint64_t expected;
    };
    const Case cases[] = {
        {"uuid not a uuid", Value("x"), 2, 11},
        {"class 14", Value(app->uuid()), 14, 11},
        {"no such container", Value(platform::Uuid::random()), 2, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t code = 1;
        EXPECT_EQ(QRVDiskUsage::diskUsageForUserId(*daemon, 501, c.uuid, "com.example.app",
                                                   c.containerClass, &code),
                  0u);
        EXPECT_EQ(code, c.expected);
    }
}

} // namespace
