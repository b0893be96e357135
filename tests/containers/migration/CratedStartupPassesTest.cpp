#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using platform::Value;

// The first-boot passes run once per boot: at crated's first start after a boot, not again
// when it restarts in the same boot.
class CratedStartupPassesTest : public cratedtest::CratedProcessFixture {
protected:
    void startCrated() {
        auto reply = ask(kPlain, {{"Command", Value(uint64_t(0))},
                                  {"ContainerClass", Value(uint64_t(2))},
                                  {"UserID", Value(uint64_t(1))}});
        ASSERT_EQ(reply.count("error"), 0u) << Value(reply).description();
    }

    void stopCrated() {
        pid_t pid = device.servicePid("com.velbin.crated");
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return device.servicePid("com.velbin.crated") != pid; }));
    }

    std::string orphan(const std::string& name) {
        const std::string path =
            device.hostPath("/private/var/mobile/Containers/Data/Application/" + name);
        fs::create_directories(path);
        return path;
    }

    std::string statusFile() {
        for (const auto& item : fs::recursive_directory_iterator(device.root()))
            if (item.path().filename() == "qrv_migration_status.plist")
                return item.path();
        return "";
    }
};

TEST_F(CratedStartupPassesTest, OrphansAreSweptAtTheFirstStartOfEachBootOnly) {
    const std::string first = orphan("notes");
    startCrated();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(statusFile().empty()) << "the build was recorded";

    const std::string second = orphan("more-notes");
    stopCrated();
    startCrated();
    EXPECT_TRUE(fs::exists(second)) << "same boot: no second sweep";

    ASSERT_TRUE(device.reboot().ok());
    startCrated();
    EXPECT_FALSE(fs::exists(second));
}

} // namespace
