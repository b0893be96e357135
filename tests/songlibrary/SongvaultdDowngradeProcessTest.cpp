// A library of a newer schema (the device was downgraded) met by the running daemon: on an
// internal build with the home screen up it asks through a dialog, rebuilding only on "Rebuild
// Library"; otherwise, or when nobody answers within 300 s, the framework's error stands.
#include "platform/devinfo/DeviceInformation.h"
#include "platform/usernotification/PromptRecord.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <filesystem>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;
namespace un = platform::usernotification;

class SongvaultdDowngradeProcessTest : public SongvaultdProcessFixture {
protected:
    void TearDown() override { stopAll(); }
    void stopAll() {
        for (auto& process : running) {
            process->kill(SIGKILL);
            process->wait(std::chrono::seconds(10));
        }
        running.clear();
    }
    // A process the daemon finds by `name`: sleep under that name.
    void runAs(const std::string& name) {
        const std::string program = device.scratch(name);
        // Cases reuse names such as Launchyard, and create_symlink throws when the link already
        // exists.
        if (!fs::is_symlink(program))
            fs::create_symlink("/bin/sleep", program);
        // Sleeping 600 s outlasts the 300 s an unanswered dialog may take, so the process is still
        // there when the daemon decides.
        auto started = testsupport::Process::start(device.launch({program, "600"}));
        ASSERT_TRUE(started.ok());
        running.push_back(std::move(*started));
    }
    std::vector<std::unique_ptr<testsupport::Process>> running;
};

TEST_F(SongvaultdDowngradeProcessTest, OnlyAnAgreedDialogRebuildsTheLibrary) {
    const std::string newer =
        "validate error 3 The database at " + host("/private/var/mobile/Media/Songvault/");
    struct Case {
        const char* name;
        bool internal;
        std::vector<const char*> processes;
        platform::Array script; // empty: nobody answers
        size_t prompts;
        bool rebuilt;
    };
    // The last two cases script an "allow" that must go unused: with com.velbin.carryover running,
    // or on a build that isn't internal, no prompt may appear and the file keeps version 99.
    const Case cases[] = {
        {"agreed", true, {"Launchyard"}, {"allow"}, 1, true},
        {"ignored", true, {"Launchyard"}, {"deny"}, 1, false},
        {"unanswered", true, {"Launchyard"}, {}, 1, false},
        {"migrating", true, {"Launchyard", "com.velbin.carryover"}, {"allow"}, 0, false},
        {"customer", false, {"Launchyard"}, {"allow"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopAll();
        ASSERT_TRUE(
            platform::devinfo::writeAnswers(device.root(), {{"InternalBuild", c.internal}}).ok());
        for (const char* name : c.processes)
            runAs(name);
        ASSERT_TRUE(un::scriptResponses(c.script).ok());
        // Taken before the request so that the difference leaves out prompts recorded for earlier
        // cases.
        const size_t before = un::recordedPrompts().size();
        const std::string path =
            "/private/var/mobile/Media/Songvault/" + std::string(c.name) + ".db";
        // A file per case keeps a library already validated or rebuilt from influencing the next
        // one.
        ASSERT_EQ(exec(path, "CREATE TABLE future(x); PRAGMA user_version = 99"), "");

        const Lines answer = steps(kAllowed, {"validate", path});
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(un::recordedPrompts().size() - before, c.prompts);
        if (c.rebuilt) {
            EXPECT_EQ(answer[0], "validate ok");
            EXPECT_EQ(column(path, "PRAGMA user_version"), Lines{"1"});
            // Version 1 alone could be a rewritten number; the missing table shows that the old
            // contents went too.
            EXPECT_EQ(column(path, "SELECT count(*) FROM sqlite_master WHERE name = 'future'"),
                      Lines{"0"});
        } else {
            // Searching backwards from position 0 can match only at the start, so the text after
            // the folder is free to vary.
            EXPECT_EQ(answer[0].rfind(newer, 0), 0u) << answer[0];
            EXPECT_EQ(column(path, "PRAGMA user_version"), Lines{"99"});
        }
    }
}

} // namespace
} // namespace svdtest
