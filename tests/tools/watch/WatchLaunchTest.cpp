/*
 * Starts the built watch program as a child process and judges `watch launch` by its exit status,
 * its stderr and the PNG files it leaves. The fixture lays out a small root holding one app,
 * Sample, beside a folder for shots, and removes it all afterwards. Each test passes its arguments
 * to runWatch(), which returns only once the child has ended, so the files can be checked straight
 * away. Scripts reach the program as a file made by writeScript().
 */
#include "platform/ui/WUImage.h"
#include "platform/ui/WUScreen.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A status of -1 means that the program could not be spawned or did not exit by itself, for
// instance because a signal ended it.
struct Ran {
    int status = -1;
    std::string err;
};

// Runs `watch` with these arguments and waits for that one process.
Ran runWatch(const std::vector<std::string>& args, const fs::path& scratch) {
    std::vector<std::string> words{WATCH_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of `words`, which must therefore stay unchanged until
    // the spawn is done.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const fs::path errPath = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stderr is redirected; stdout stays that of the test. O_TRUNC matters because runs in
    // one test share this file, and without it a shorter message would keep the tail of an earlier
    // one.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    Ran ran;
    if (posix_spawn(&pid, WATCH_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Waiting comes before the file is read, so that the child's messages are complete.
        waitpid(pid, &status, 0);
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errPath);
    ran.err.assign(std::istreambuf_iterator<char>(in), {});
    return ran;
}

class WatchLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Ids are reused, so
        // whatever an earlier run left under this name is cleared first.
        scratch = fs::path(::testing::TempDir()) / ("watch-launch-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        root = scratch / "root";
        shots = scratch / "shots";
        fs::create_directories(root / "Applications/Sample.app");
        // The folder has to exist beforehand, since `watch launch` refuses a --shots folder that
        // is missing.
        fs::create_directories(shots);
        fs::copy_file(SAMPLE_APP_PROGRAM, root / "Applications/Sample.app/Sample");
    }
    void TearDown() override { fs::remove_all(scratch); }

    fs::path writeScript(const std::string& text) {
        const fs::path p = scratch / "script.txt";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed on.
        std::ofstream(p) << text;
        return p;
    }

    fs::path scratch, root, shots;
};

} // namespace

TEST_F(WatchLaunchTest, AScriptedAppWritesItsNamedShotsInEitherVariant) {
    // One shot comes before the tap and one after it, so the second is written only if the script
    // carries on past the tap and the wait.
    const auto script =
        writeScript("shot first\ntap SampleController/WUButton\nwait 0.1\nshot second\n");
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        const Ran ran = runWatch({"launch", root, "Sample", "--variant", std::to_string(variant),
                                  "--script", script, "--shots", shots},
                                 scratch);
        EXPECT_EQ(ran.status, 0) << ran.err;
        const auto size = platform::ui::WUScreen::sizeForVariant(variant);
        for (const char* name : {"first", "second"}) {
            auto image = platform::ui::WUImage::fromPNG(shots / (std::string(name) + ".png"), 2);
            ASSERT_TRUE(image) << name;
            // The images are at scale 2: a screen of 100 by 120 points would have to give 200 by
            // 240 pixels.
            EXPECT_EQ(image->pixelWidth(), size.width * 2);
            EXPECT_EQ(image->pixelHeight(), size.height * 2);
        }
        // Without this the second variant could pass on the files the first one left.
        fs::remove(shots / "first.png");
        fs::remove(shots / "second.png");
    }
}

TEST_F(WatchLaunchTest, ABadLineIsReportedByNumberAndTheRestRuns) {
    const auto script = writeScript("fly away\nshot after\n");
    const Ran ran = runWatch(
        {"launch", root, "Sample", "--rtl", "--script", script, "--shots", shots}, scratch);
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("line 1: unknown verb \"fly\"; skipped"), std::string::npos) << ran.err;
    EXPECT_TRUE(fs::exists(shots / "after.png"));
}

TEST_F(WatchLaunchTest, RefusesWhatIsNoAppOfTheRoot) {
    // Status 2 goes with arguments that are wrong in themselves, such as a path for a name or
    // variant 2 when only 0 and 1 exist. Status 1 goes with well-formed arguments that name an
    // app, root or folder that is not there.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {"no such app", {"launch", root, "Missing"}, 1, "no app Missing"},
        {"a path for a name", {"launch", root, "../Sample"}, 2, "one plain name"},
        {"no root", {"launch", (scratch / "nowhere").string(), "Sample"}, 1, "is no device root"},
        {"a third variant", {"launch", root, "Sample", "--variant", "2"}, 2, ""},
        {"no shots folder",
         {"launch", root, "Sample", "--shots", (scratch / "none").string()},
         1,
         "no folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = runWatch(c.args, scratch);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    }
}
