#include "containers/launch/QRVServiceDefinition.h"
#include "platform/containerclient/ContainerManagerClient.h"
#include "tests/support/BuiltPrograms.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* kGroup = "systemgroup.com.velbin.test.logs";

class ContainerManagerClientProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            device.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }
    testsupport::Device::RunResult ask(const char* client, const std::string& group) {
        return device.run(
            testsupport::builtProgram(std::string("tests/platform/containerclient/clients/") +
                                      client),
            {group});
    }

    testsupport::Device device;
};

} // namespace

// crated learns the group from the caller's own signature on its first request.
TEST_F(ContainerManagerClientProcessTest, AnEntitledCallerGetsItsSystemGroupMadeOnFirstAsk) {
    auto first = ask("system_group_path_client_entitled", kGroup);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err << device.logs();
    std::string path = first.out.substr(0, first.out.find('\n'));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(path.rfind(device.root(), 0), 0u) << path;

    auto again = ask("system_group_path_client_entitled", kGroup);
    EXPECT_EQ(again.out, first.out);
}

TEST_F(ContainerManagerClientProcessTest, GroupsTheSignatureDoesNotListAreRefused) {
    struct Case {
        const char* client;
        const char* group;
    } cases[] = {
        {"system_group_path_client_plain", kGroup},
        {"system_group_path_client_entitled", "systemgroup.com.velbin.test.other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.group);
        auto result = ask(c.client, c.group);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "error 55\n");
    }
}

TEST(ContainerManagerClientTest, NoContainerManagerIsAnErrorNotAPath) {
    testsupport::TempDir dir("containerclient");
    platform::setDeviceRoot(dir.path());
    uint64_t error = 0;
    EXPECT_EQ(platform::containerclient::container_system_group_path_for_identifier(
                  nullptr, kGroup, &error),
              nullptr);
    EXPECT_EQ(error, platform::containerclient::kContainerErrorNoReply);
    EXPECT_EQ(platform::containerclient::container_system_group_path_for_identifier(
                  nullptr, nullptr, &error),
              nullptr);
    EXPECT_EQ(error, platform::containerclient::kContainerErrorInvalidArguments);
}
