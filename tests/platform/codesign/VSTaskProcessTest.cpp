#include "platform/codesign/ProcessStatus.h"
#include "platform/codesign/VSTask.h"
#include "platform/tube/ProcessImages.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace cs = platform::codesign;
namespace fs = std::filesystem;
using platform::Value;
using platform::tube::AuditToken;

std::string client(const std::string& name) {
    return testsupport::builtProgram("tests/platform/codesign/" + name);
}

AuditToken tokenOf(pid_t pid) {
    auto images = platform::tube::ProcessImages::current();
    if (images)
        platform::tube::ProcessImages::sync();
    return AuditToken::forProcess(pid, ::geteuid(), ::getegid(), images.get());
}

class VSTaskProcessTest : public ::testing::Test {
protected:
    VSTaskProcessTest() : device_(testsupport::DeviceOptions{.withKernel = true}) {}

    void SetUp() override {
        ASSERT_TRUE(device_.start().ok());
        foo_ = device_.hostPath("/Applications/Foo.app/Foo");
        fs::create_directories(fs::path(foo_).parent_path());
        fs::copy_file(client("codesign_task_client"), foo_);
    }

    std::unique_ptr<testsupport::Process> start(const std::string& program,
                                                const std::vector<std::string>& env = {}) {
        std::string out = device_.scratch(fs::path(program).filename().string() + std::to_string(runs_++));
        auto launch = device_.launch({program}, env);
        launch.stdoutPath = out;
        auto started = testsupport::Process::start(launch);
        EXPECT_TRUE(started.ok());
        // Past its exec and ready, so the token names its own image.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            std::ifstream in(out);
            std::string line;
            return std::getline(in, line) && line == "ready";
        }));
        return started.ok() ? std::move(*started) : nullptr;
    }

    testsupport::Device device_;
    std::string foo_;
    int runs_ = 0;
};

TEST_F(VSTaskProcessTest, TheTaskOfAClientAtFooAppAnswersItsEntitlements) {
    auto foo = start(foo_);
    ASSERT_TRUE(foo);
    VSTaskRef task = VSTaskCreateWithAuditToken(tokenOf(foo->pid()));
    ASSERT_TRUE(task);
    EXPECT_EQ(VSTaskCopySigningIdentifier(task), "com.velbin.test.Foo");
    EXPECT_EQ(VSTaskCopyExecutablePath(task), fs::canonical(foo_).string());
    EXPECT_EQ(VSTaskCopyValueForEntitlement(task, "com.velbin.private.prv.manager", nullptr), Value(true));
    Value override = VSTaskCopyValueForEntitlement(task, "com.velbin.private.prv.policy-override", nullptr);
    EXPECT_EQ(override, Value("true"));
    EXPECT_NE(override, Value(true));
    EXPECT_EQ(VSTaskCopyValueForEntitlement(task, "com.velbin.private.prv.allow", nullptr),
              Value(platform::Array{"kPRVServiceCamera", "kPRVServicePhotos"}));
    EXPECT_TRUE(VSTaskCopyValueForEntitlement(task, "com.velbin.private.prv.system", nullptr).isNull());
}

TEST_F(VSTaskProcessTest, ATokenKeptPastItsProcessGivesNoTaskEvenWhenItsPidNamesAnother) {
    auto first = start(foo_);
    ASSERT_TRUE(first);
    AuditToken kept = tokenOf(first->pid());
    ASSERT_TRUE(VSTaskCreateWithAuditToken(kept));
    first.reset();
    EXPECT_FALSE(VSTaskCreateWithAuditToken(kept));

    // The same token, its pid now naming another live process of the same executable, as a
    // reused pid would: the image version tells them apart.
    auto second = start(foo_);
    ASSERT_TRUE(second);
    AuditToken reused = kept;
    reused.words[AuditToken::kPid] = uint32_t(second->pid());
    EXPECT_FALSE(VSTaskCreateWithAuditToken(reused));
    EXPECT_TRUE(VSTaskCreateWithAuditToken(tokenOf(second->pid())));
}

TEST_F(VSTaskProcessTest, AnUnsignedProcessHasNoTask) {
    auto stranger = start(client("codesign_unsigned_client"));
    ASSERT_TRUE(stranger);
    EXPECT_FALSE(VSTaskCreateWithAuditToken(tokenOf(stranger->pid())));
    EXPECT_FALSE(VSTaskCreateWithAuditToken(AuditToken{}));
}

// The signature speaks for the executable's code only: a process that runs other code, or
// was started to, has no task.
TEST_F(VSTaskProcessTest, AProcessStartedWithOtherCodeHasNoTask) {
    const std::vector<std::vector<std::string>> starts = {
        {std::string("LD_PRELOAD=") + CODESIGN_MODULE_UNSIGNED},
        {"LD_LIBRARY_PATH=" + device_.scratch("libraries")},
    };
    for (const auto& env : starts) {
        SCOPED_TRACE(env.front());
        auto foo = start(foo_, env);
        ASSERT_TRUE(foo);
        EXPECT_FALSE(VSTaskCreateWithAuditToken(tokenOf(foo->pid())));
    }
}

uint32_t word(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

TEST_F(VSTaskProcessTest, StatusFlagsShowThePlatformBinaryFromTheSignature) {
    auto platformClient = start(client("codesign_platform_client"));
    auto foo = start(foo_);
    // A platform binary that runs other code is no platform binary.
    auto preloaded = start(client("codesign_platform_client"),
                           {std::string("LD_PRELOAD=") + CODESIGN_MODULE_UNSIGNED});
    ASSERT_TRUE(platformClient && foo && preloaded);
    struct Case {
        pid_t pid;
        bool platformBinary;
    } cases[] = {{platformClient->pid(), true}, {foo->pid(), false}, {preloaded->pid(), false}};
    for (const Case& c : cases) {
        uint32_t flags = 0;
        ASSERT_EQ(cs::csops(c.pid, cs::kCsOpsStatus, &flags, sizeof flags), 0);
        EXPECT_EQ((flags & cs::kCsStatusPlatformBinary) != 0, c.platformBinary);
    }
}

TEST_F(VSTaskProcessTest, TheTextOffsetFindsTheAppendedXOSliceAndFailsWithoutOne) {
    auto platformClient = start(client("codesign_platform_client"));
    auto foo = start(foo_);
    ASSERT_TRUE(platformClient && foo);
    uint64_t offset = 0;
    ASSERT_EQ(cs::csops(platformClient->pid(), cs::kCsOpsTextOffset, &offset, sizeof offset), 0);

    // What a reader of the format finds there: the header, then the version command with the
    // SDK the build asked for.
    std::ifstream in(client("codesign_platform_client"), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_LT(offset + 28, file.size());
    EXPECT_EQ(word(file, offset), 0xFEEDFACEu);
    uint32_t commands = word(file, offset + 16);
    size_t at = offset + 28;
    uint32_t sdk = 0;
    for (uint32_t i = 0; i < commands && at + 16 <= file.size(); ++i) {
        if (word(file, at) == 0x30) {
            sdk = word(file, at + 12);
            break;
        }
        at += word(file, at + 4);
    }
    EXPECT_EQ(sdk, 0x30000u);

    errno = 0;
    EXPECT_EQ(cs::csops(foo->pid(), cs::kCsOpsTextOffset, &offset, sizeof offset), -1);
    EXPECT_EQ(errno, ENOEXEC);
    EXPECT_EQ(cs::csops(foo->pid(), cs::kCsOpsTextOffset, &offset, 4), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
