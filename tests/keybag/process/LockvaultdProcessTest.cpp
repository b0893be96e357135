#include "keybag/front/LVBootVariables.h"
#include "keybag/keystore/LVEffaceableStorage.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/userswitch/RDProtocols.h"
#include "platform/daemon/Daemon.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/tube/Listener.h"
#include "tests/keybag/support/KeybagHarness.h"
#include "tests/support/WaitUntil.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {
namespace {

constexpr const char* kSystemBagFile = "/private/var/keybags/systembag.kb";
constexpr int kKilled = 128 + 9; // the kernel stops a process that asks for a reboot

class LockvaultdProcessTest : public ::testing::Test {
protected:
    using KeybagDeviceRun = testing::KeybagDevice::Run;

    bool hasSystemBag() {
        auto state = device_.kernelState();
        return state.at("keyStore").asDictionary().count("system") == 1;
    }
    std::optional<std::string> nvram(const char* name) {
        platform::Dictionary state = device_.kernelState();
        const auto& vars = state.at("nvram").asDictionary();
        auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second.isString() ? it->second.asString() : it->second.description();
    }
    int32_t classOf(const std::string& devicePath) {
        int fd = ::open(device_.hostPath(devicePath).c_str(), O_RDONLY);
        int32_t c = -1;
        platform::fs::getProtectionClass(fd, &c);
        ::close(fd);
        return c;
    }
    std::string fileText(const std::string& devicePath) {
        std::ifstream in(device_.hostPath(devicePath));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& devicePath) {
        struct stat st {};
        return ::lstat(device_.hostPath(devicePath).c_str(), &st) == 0;
    }
    platform::Data systemBagIV() {
        auto plist = platform::readPropertyListFile(device_.hostPath(kSystemBagFile));
        if (!plist || !plist->find(kLVWrapperIVKey))
            return {};
        return plist->find(kLVWrapperIVKey)->asData();
    }
    // Where a fatal restart leaves the device.
    void expectFatalRestart(const KeybagDeviceRun& run, const std::string& reasonPrefix) {
        EXPECT_EQ(run.exitCode, kKilled) << run.out;
        auto reason = nvram("lockvaultd");
        ASSERT_TRUE(reason.has_value());
        EXPECT_EQ(reason->rfind(reasonPrefix + "-", 0), 0u) << *reason;
        EXPECT_EQ(reason->size(), reasonPrefix.size() + 1 + 24) << "the 24-character calendar time";
        EXPECT_EQ(nvram("auto-boot"), "false");
        platform::Dictionary state = device_.kernelState();
        const auto& reboots = state.at("reboots").asArray();
        ASSERT_EQ(reboots.size(), 1u);
        EXPECT_EQ(reboots[0].find("reason")->asString(), reasonPrefix);
        EXPECT_NE(
            fileText("/dev/console")
                .find("FATAL KEYBAG ERROR: " + reasonPrefix + "\nREBOOTING INTO RECOVERY MODE.\n"),
            std::string::npos);
    }

    testing::KeybagDevice device_;
};

TEST_F(LockvaultdProcessTest, EarlyBootOnAFreshRootLoadsAndBindsTheSystemBag) {
    ASSERT_EQ(setNVRam("lockvaultd", "kb_load-an earlier failure"), 0);
    ASSERT_FALSE(hasSystemBag());

    auto run = device_.runLockvaultd();
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const char* markers[] = {"****** IN QLV_INIT ****\n", "QLV_INIT: System Keybag loaded\n",
                             "****** STARTING EARLYBOOT SETUP ****\n",
                             "****** DONE EARLYBOOT SETUP ****\n", "****** DONE QLV_INIT ****\n"};
    size_t at = 0;
    for (const char* marker : markers) {
        SCOPED_TRACE(marker);
        size_t found = run.out.find(marker, at);
        ASSERT_NE(found, std::string::npos) << run.out;
        at = found;
    }
    EXPECT_TRUE(hasSystemBag());
    EXPECT_FALSE(nvram("lockvaultd").has_value()) << "a good boot clears the old reason";
    auto state = device_.kernelState();
    EXPECT_EQ(state.at("keyStore").asDictionary().at("volumeBindings").asDictionary().size(), 1u);
    EXPECT_TRUE(state.at("volumes").asDictionary().at("disk0s1s2").find("payload"))
        << "the cookie was written to the volume first";

    struct stat backup {};
    ASSERT_EQ(::stat(device_.hostPath("/private/var/keybags/backup").c_str(), &backup), 0);
    EXPECT_EQ(backup.st_mode & 07777, 0700u);
    EXPECT_EQ(classOf("/private/var/keybags/backup"), platform::fs::kProtectionClassC);
    EXPECT_EQ(fileText("/private/var/root/.jpk_whitelist"), "4");
    EXPECT_TRUE(exists("/private/var/root/.bootstrapped"));
    EXPECT_EQ(classOf("/private/var/keybags"), platform::fs::kProtectionClassD);
}

TEST_F(LockvaultdProcessTest, SecondBootLoadsTheSameBagAgain) {
    ASSERT_EQ(device_.runLockvaultd().exitCode, 0);
    platform::Data iv = systemBagIV();
    device_.boot();
    ASSERT_FALSE(hasSystemBag()) << "a boot empties the key store";

    auto run = device_.runLockvaultd();
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(hasSystemBag());
    EXPECT_NE(run.out.find("Successfully obtained the cookie for the volume"), std::string::npos)
        << "the volume keeps its cookie";
    EXPECT_EQ(systemBagIV(), iv);
    EXPECT_TRUE(device_.kernelState().at("reboots").asArray().empty());
}

TEST_F(LockvaultdProcessTest, BagAlreadyInTheKeyStoreSkipsTheLoad) {
    ASSERT_EQ(device_.runLockvaultd().exitCode, 0);
    std::remove(device_.hostPath(kSystemBagFile).c_str()); // it would be fatal if it were read
    std::ofstream(device_.hostPath("/private/var/keybags/backup_keys_cache.db")) << "db";
    std::ofstream(device_.hostPath("/private/var/keybags/backup_keys_cache_old.db")) << "old";

    auto run = device_.runLockvaultd();
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("Loading System KeyBag"), std::string::npos);
    EXPECT_NE(run.out.find("****** STARTING EARLYBOOT SETUP ****"), std::string::npos);
    EXPECT_EQ(fileText("/private/var/keybags/backup/backup_keys_cache.db"), "db");
    EXPECT_EQ(fileText("/private/var/keybags/backup/backup_keys_cache_old.db"), "old");
    EXPECT_FALSE(exists("/private/var/keybags/backup_keys_cache.db"));
}

TEST_F(LockvaultdProcessTest, NoKeybagFileRestartsFatallyWithKbLoad) {
    std::remove(device_.hostPath(kSystemBagFile).c_str());
    auto run = device_.runLockvaultd();
    EXPECT_NE(run.out.find("Can't load the keybag. tears in rain... Time to die"),
              std::string::npos);
    expectFatalRestart(run, "kb_load");
}

TEST_F(LockvaultdProcessTest, CorruptBagRestartsFatallyWithKbDeserialize) {
    platform::Data junk(64, 0x5A);
    ASSERT_EQ(LVSaveKeyBag({{kLVKeyBagKeysKey, platform::Value(junk)}}, kLVKeyBagDirectory,
                           kLVSystemBagLocker, kLVSystemBagName, kLVSaveRollWipeKey),
              0);
    auto run = device_.runLockvaultd();
    EXPECT_NE(run.out.find("Oh No! Kernel doesn't like this keybag:0xe00002c2."), std::string::npos)
        << run.out;
    expectFatalRestart(run, "kb_deserialize=e00002c2");
    EXPECT_FALSE(hasSystemBag());
}

TEST_F(LockvaultdProcessTest, InitLogBootArgumentCopiesTheLinesToAFile) {
    ASSERT_TRUE(platform::simkernel::setBootArguments("keybag_initlog").ok());
    ASSERT_EQ(device_.runLockvaultd().exitCode, 0);
    std::string log = fileText("/var/logs/lockvaultd_init.log");
    EXPECT_NE(log.find("System Keybag loaded\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("QLV_INIT: "), std::string::npos);
}

TEST_F(LockvaultdProcessTest, DaemonResavesTheSystemBagWhenTheKeyStoreAsks) {
    ASSERT_EQ(device_.runLockvaultd().exitCode, 0);
    platform::Data iv = systemBagIV();
    ASSERT_TRUE(device_.startDaemon());
    auto ports = device_.kernelState().at("ports").asDictionary();
    EXPECT_EQ(ports.at("42").asString(), "com.velbin.mobile.lockvaultd.port");
    EXPECT_EQ(ports.at("43").asString(), "com.velbin.mobile.lockvaultd.port");

    ASSERT_TRUE(platform::simkernel::injectPortMessage(43, 0, 0).ok());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return device_.daemonLog().find("Saved new keybag with result 0") != std::string::npos;
    }));
    std::string log = device_.daemonLog();
    EXPECT_NE(log.find("Updating Keybag handle 0 with NO EFFACEABLE ROLL"), std::string::npos);
    EXPECT_NE(log.find("Saving SystemBag with NO EFFACEABLE ROLL"), std::string::npos);
    EXPECT_EQ(systemBagIV(), iv);
    EXPECT_TRUE(device_.daemonRunning());
}

// Only "--init" (the early-boot pass) and no argument (the daemon) are lockvaultd's command
// lines; anything else is refused before either runs.
TEST_F(LockvaultdProcessTest, AnyOtherCommandLineIsRefusedBeforeItRuns) {
    ASSERT_EQ(device_.runLockvaultd().exitCode, 0);
    const std::vector<std::string> commandLines[] = {{"--init", "extra"}, {"--other"}};
    for (const auto& args : commandLines) {
        SCOPED_TRACE(args[0] + " +" + std::to_string(args.size() - 1));
        auto refused = device_.runLockvaultd(args);
        EXPECT_EQ(refused.exitCode, 2) << refused.out;
        EXPECT_EQ(refused.out.find("QLV_INIT"), std::string::npos) << refused.out;
        EXPECT_NE(refused.out.find("see lockvaultd --help."), std::string::npos) << refused.out;
    }
    EXPECT_TRUE(device_.startDaemon());
    EXPECT_TRUE(device_.daemonRunning());
}

} // namespace
} // namespace lockvaultd

namespace lockvaultd {
namespace {

// A service name another process already serves: the daemon does not half-run without it,
// it ends non-zero so that the service manager starts it again.
TEST(LockvaultdStartupFailureTest, AServiceThatCannotBeServedEndsTheDaemon) {
    testing::KeybagDevice device;
    ASSERT_EQ(device.runLockvaultd().exitCode, 0) << device.logs();
    auto squatter = platform::tube::Listener::create(kRDServiceName);
    ASSERT_TRUE(squatter.ok()) << squatter.error().description();
    testing::KeybagDevice::Run run = device.runLockvaultd({});
    EXPECT_EQ(run.exitCode, platform::daemon::Daemon::kStartupFailureExit) << device.logs();
    EXPECT_NE(run.out.find(std::string("cannot serve ") + kRDServiceName), std::string::npos)
        << run.out;
    (*squatter)->cancel();
}

} // namespace
} // namespace lockvaultd
