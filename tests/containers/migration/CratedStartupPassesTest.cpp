#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include "platform/foundation/PropertyList.h"

#include <csignal>
#include <filesystem>
#include <fstream>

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

// A status file torn by a crash mid-write would hide every recorded migration and every later
// build upgrade; the next start that reads it logs it and writes a sound one.
TEST_F(CratedStartupPassesTest, ATornStatusFileIsLoggedAndRebuiltAtStartUp) {
    startCrated();
    const std::string file = statusFile();
    ASSERT_FALSE(file.empty());
    auto whole = platform::readFile(file);
    ASSERT_TRUE(whole);
    stopCrated();
    std::ofstream(file, std::ios::trunc) << whole->substr(0, whole->size() / 2);

    ASSERT_TRUE(device.reboot().ok());
    startCrated();
    EXPECT_NE(cratedLog().find("is damaged; rebuilding it"), std::string::npos) << cratedLog();
    auto rebuilt = platform::readPropertyListFile(file);
    ASSERT_TRUE(rebuilt) << rebuilt.error().description();
    ASSERT_TRUE(rebuilt->isDictionary());
    EXPECT_EQ(rebuilt->asDictionary().count("LastBuildInfo"), 1u);
}

} // namespace
