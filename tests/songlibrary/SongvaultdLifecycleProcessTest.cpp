// How long songvaultd lives and what it leaves behind: the exit after a language change, which
// waits for the validations queued before it, and the diagnostic files written on the debug
// signal and before a recreation or a recovery.
#include "platform/hearthcast/HZInstall.h"
#include "platform/notify/Notify.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

class SongvaultdLifecycleProcessTest : public SongvaultdProcessFixture {
protected:
    bool logged(const std::string& text) const {
        return daemonLog().find(text) != std::string::npos;
    }
    // The diagnostic files' texts, in name (so time) order.
    Lines diagnosticFiles() const {
        // The search goes through all folders below the media root, so it does not depend on where
        // the daemon puts the files. A file counts only if its name starts with the prefix and
        // ends in .log.
        std::vector<fs::path> found;
        for (const auto& entry :
             fs::recursive_directory_iterator(host("/private/var/mobile/Media")))
            if (entry.path().filename().string().rfind("SongvaultDiagnostic_", 0) == 0 &&
                entry.path().extension() == ".log")
                found.push_back(entry.path());
        // Directory iteration has no specified order, and the test below picks the files by index.
        std::sort(found.begin(), found.end());
        Lines texts;
        for (const auto& path : found)
            texts.push_back(testsupport::readText(path.string()));
        return texts;
    }
};

TEST_F(SongvaultdLifecycleProcessTest, TheDebugSignalRecreationAndRecoveryWriteDiagnostics) {
    ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    // The signal is handled at some later moment, so the test waits for the log line before its
    // next requests; otherwise the recreation's file could come first and files[0] would have
    // another reason.
    ASSERT_EQ(::kill(device.servicePid(songvaultd::kSVDServiceLabel), SIGUSR1), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return logged("Saved diagnostic information to "); }))
        << daemonLog();
    EXPECT_EQ(steps(kAllowed, {"recreate", kLibrary, "recover", kLibrary, "recover",
                               "/private/var/mobile/Media/Songvault/Missing.db"}),
              (Lines{"recreate ok", "recover ok", "recover error 14 failed to open DB file"}));
    // A failed recovery must not leave a new, empty database at the path it was given.
    EXPECT_FALSE(fs::exists(host("/private/var/mobile/Media/Songvault/Missing.db")));
    const Lines files = diagnosticFiles();
    // One signal, one recreation and two recoveries make four files, so the recovery of the
    // missing database is counted as well although it was answered with an error.
    ASSERT_EQ(files.size(), 4u) << daemonLog();
    EXPECT_NE(files[0].find("Reason: Debug Signal\n"), std::string::npos) << files[0];
    EXPECT_NE(files[1].find("Reason: Database Reinitialization\n"), std::string::npos);
    EXPECT_NE(files[2].find("Reason: Database File Recovery\n"), std::string::npos);
    EXPECT_NE(files[0].find("Library.db"), std::string::npos) << files[0];
    EXPECT_TRUE(logged("*** Received debug signal. Collecting diagnostic information..."));
}

// Libraries kept in a folder named like the browsed libraries' cache root are validated
// again once those caches were cleared; the others stay validated.
TEST_F(SongvaultdLifecycleProcessTest, ClearedCachesMakeTheirLibrariesValidateAgain) {
    // Before the first request starts the daemon, which links the module at start.
    ASSERT_TRUE(platform::hearthcast::installHearthcast(device.root()).ok());
    const std::string cached = "/private/var/mobile/Media/Hearthcast/Den/Library.db";
    fs::create_directories(fs::path(host(cached)).parent_path());
    const auto enqueued = [&](const std::string& path) {
        const std::string log = daemonLog();
        // The line break at the end is part of the searched text, so a longer path that begins
        // with this one is not counted.
        const std::string line =
            "Enqueueing validation operation for media library at path: " + host(path) + "\n";
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    ASSERT_EQ(steps(kAllowed, {"validate", cached, "validate", kLibrary}),
              (Lines{"validate ok", "validate ok"}));
    // A post returns before its receivers have acted. Without the wait for the log line, the
    // second round could be handled while the cached library still counts as validated.
    ASSERT_EQ(::notify_post("com.velbin.hearthcast.caches-cleared"), 0u);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return logged("received Hearthcast caches cleared notification.");
    })) << daemonLog();
    EXPECT_EQ(steps(kAllowed, {"validate", cached, "validate", kLibrary}),
              (Lines{"validate ok", "validate ok"}));
    // Both rounds are answered ok for both paths, so only the log shows the difference: the cached
    // library was queued twice, the other once.
    EXPECT_EQ(enqueued(cached), 2u) << daemonLog();
    EXPECT_EQ(enqueued(kLibrary), 1u);
}

// A language change while a validation waits: the process answers it, then exits 0.
TEST_F(SongvaultdLifecycleProcessTest, ALanguageChangeExitsAfterTheQueuedValidation) {
    const std::string out = device.scratch("locker.out");
    // This client takes the lock and stays alive, which keeps the validation waiting until the
    // unlock further down. Its output goes to a file so that the test can see when the lock is
    // held.
    auto launch = device.launch({program(kAllowed), "lock", "test", "hold"});
    launch.stdoutPath = out;
    auto holder = testsupport::Process::start(launch);
    ASSERT_TRUE(holder.ok());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::readText(out).find("lock ok") != std::string::npos; }));
    Lines answer;
    // The call blocks until the validation is answered, which needs the unlock, so it runs on its
    // own thread. The answer is read only after join(), when that thread no longer writes it.
    std::thread caller([&] { answer = steps(kAllowed, {"validate", kLibrary}); });
    // The validation has to be queued before the notification is posted, or the daemon could exit
    // at once with nothing to wait for.
    EXPECT_TRUE(testsupport::waitUntil([&] { return logged("Enqueueing validation operation"); }));
    ASSERT_EQ(::notify_post(songvaultd::kSVDLanguageChangedNotification), 0u);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return logged("[LanguageChange] Validation operations are in progress.");
    })) << daemonLog();
    EXPECT_FALSE(logged("[LanguageChange] exiting..."));
    EXPECT_EQ(steps(kAllowed, {"unlock"}), Lines{"unlock ok"});
    caller.join();
    EXPECT_EQ(answer, Lines{"validate ok"});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return device.serviceManagerLog().find("exited with status 0") != std::string::npos;
    })) << device.serviceManagerLog();
    const std::string log = daemonLog();
    // Positions in the log stand for order in time. A missing validation line gives npos, the
    // largest size_t, and fails the comparison.
    EXPECT_LT(log.find("songvaultd successfully validated"),
              log.find("[LanguageChange] exiting..."));
    (*holder)->kill(SIGKILL);
    (*holder)->wait(std::chrono::seconds(10));
}

} // namespace
} // namespace svdtest
