// The app as its own process, started by `watch launch` from a restored bundle.
#include "platform/ui/WUImage.h"
#include "tests/support/GoldenImage.h"
#include "tests/worldclock/WorldClockFixture.h"
#include "worldclock/launch/MRDInstall.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace cityfixture;

namespace {

class MeridiansProcessTest : public WorldClockFixture {
protected:
    // `watch launch` with these arguments; its exit status, its error output in `err`.
    int launch(const std::vector<std::string>& args) {
        std::vector<std::string> words{WATCH_PROGRAM, "launch", root, "Meridians"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string errPath = dir.path() + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = -1;
        int status = -1;
        if (posix_spawn(&pid, WATCH_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
            int raw = 0;
            waitpid(pid, &raw, 0);
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        std::ifstream in(errPath);
        err.assign(std::istreambuf_iterator<char>(in), {});
        return status;
    }
    std::string err;
};

} // namespace

TEST_F(MeridiansProcessTest, TheRestoredAppShowsTheListAndItsSnapshot) {
    ASSERT_TRUE(meridians::installMeridians(root));
    setList({kKathmandu, kPagoPago, kLondon, kTokyo});
    const std::string shots = dir.path() + "/shots";
    fs::create_directories(shots);
    const std::string script = dir.path() + "/script.txt";
    std::ofstream(script)
        << "url mrd://list\nshot list\nsnapshot\nshot snapshot\nurl mrd://id/abc\n";
    // The last line fails: a number that names no city is not opened.
    EXPECT_EQ(launch({"--script", script, "--shots", shots}), 1) << err;
    EXPECT_NE(err.find("line 5"), std::string::npos) << err;

    auto list = platform::ui::WUImage::fromPNG(shots + "/list.png", 2);
    ASSERT_TRUE(list);
    // The first platter's dark amber under the first row.
    const auto platter = list->colorAt(4, 60);
    EXPECT_NEAR(platter.red, 0.2, 0.02);
    EXPECT_NEAR(platter.green, 0.12, 0.02);
    // Without times, the snapshot does not depend on the hour.
    auto snapshot = platform::ui::WUImage::fromPNG(shots + "/snapshot.png", 2);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(testsupport::matchesGolden(*snapshot, "meridians-snapshot-0"));
}
