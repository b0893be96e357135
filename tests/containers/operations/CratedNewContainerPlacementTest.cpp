// A new container goes live only as the very directory crated made for it, and only once it is
// on the disk: the user who swaps the staging container while crated makes it gets nothing of
// theirs moved or recorded, and a directory flush that fails fails the create.
#include "platform/fs/SyncFileSystem.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace cratedtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Dictionary;
using platform::Value;

constexpr uid_t kMobile = 501;
constexpr uint64_t kStagingMoveFailed = 8;
constexpr uint64_t kNotFound = 21;

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec))
        names.insert(entry.path().filename().string());
    return names;
}

class CratedNewContainerPlacementTest : public CratedProcessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.letOtherUsersThrough());
        CratedProcessFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The user's directories exist from the first container on.
        ASSERT_EQ(replyError(ask(kAllowed, create)), 1u);
        rootOnly = device.hostPath("/private/var/root/Library/Keep");
        fs::create_directories(rootOnly);
        std::ofstream(rootOnly + "/kept") << "root's";
        ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
        liveBefore = namesIn(classRoot());
    }
    void TearDown() override {
        if (held > 0)
            ::kill(held, SIGCONT);
    }

    std::string staging() const {
        return device.hostPath("/private/var/mobile/Library/Caches/com.velbin.crated/Staging");
    }
    std::string classRoot() const {
        return device.hostPath("/private/var/mobile/Containers/Data/Application");
    }
    std::string deathRow() const {
        return device.hostPath("/private/var/root/Library/Caches/com.velbin.crated/Dead");
    }
    bool deathRowEmpty() const {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(deathRow(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_directory(ec))
                return false;
        return !ec;
    }

    // The first new UUID-named entry of the staging directory, or "".
    std::string newStagingContainer(const std::set<std::string>& before) const {
        for (const std::string& name : namesIn(staging()))
            if (!before.count(name) && name.size() == 36)
                return name;
        return "";
    }

    // `script` run by /bin/sh as the user, with $1 the staging container and $2 root's
    // directory; its exit status.
    int asTheUser(const std::string& script, const std::string& container) {
        auto process = testsupport::Process::start(
            {.argv = {"/bin/sh", "-c", script, "sh", container, rootOnly},
             .env = testsupport::environmentWith({}),
             .stdoutPath = scratch.file("user.out"),
             .uid = kMobile});
        if (!process.ok())
            return -1;
        return (*process)->wait(30s).value_or(-1);
    }

    struct Run {
        bool held = false; // the user's script ran on the staging container while crated waited
        Dictionary reply;
    };

    // The plain app's create, held by the kernel just after crated made the staging container
    // (whose class is the kernel's to allow) while the user runs `script` on it. The client is
    // served once before the kernel stops, which it needs to be known at all.
    Run createWhileTheUserRuns(const std::string& script) {
        const std::string request = scratch.file("create-" + std::to_string(++runs) + ".plist");
        const std::string go = request + ".go";
        const std::string out = request + ".out";
        EXPECT_TRUE(platform::writePropertyListFile(request, Value(create),
                                                    platform::PropertyListFormat::Xml)
                        .ok());
        auto launch = device.launch({clientProgram(kPlain), "--after", go, request});
        launch.stdoutPath = out;
        auto client = testsupport::Process::start(launch);
        if (!client.ok() ||
            !testsupport::waitUntil([&] { return fs::exists(go + ".waiting"); }, 30s)) {
            ADD_FAILURE() << "the client was not served";
            return {};
        }
        const std::set<std::string> before = namesIn(staging());
        const pid_t kernel = device.kernelPid();
        if (kernel <= 0 || ::kill(kernel, SIGSTOP) != 0) {
            ADD_FAILURE() << "the kernel cannot be held";
            return {};
        }
        held = kernel;
        std::ofstream{go};
        std::string container;
        testsupport::waitUntil(
            [&] {
                container = newStagingContainer(before);
                return !container.empty() || !(*client)->running();
            },
            30s);
        Run run;
        run.held = !container.empty() && asTheUser(script, staging() + "/" + container) == 0;
        ::kill(kernel, SIGCONT);
        held = 0;
        const auto status = (*client)->wait(30s);
        auto printed = platform::readFile(out);
        run.reply = replyOfRun(
            testsupport::Device::RunResult{status.value_or(-1), printed.ok() ? *printed : "", ""});
        return run;
    }

    // The same until crated was held. The kernel drops its clients when it loses process events
    // on a loaded machine, and crated then makes the container unhindered: that container is
    // taken away behind its back and the run is made again.
    Dictionary createWhileTheUserSwaps(const std::string& script) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Run run = createWhileTheUserRuns(script);
            if (run.held)
                return run.reply;
            if (replyError(run.reply) != 1u)
                break;
            std::error_code ec;
            fs::remove_all(text(run.reply, "ReplyPath"), ec);
            // The look-up that finds it stale drops it: the next is not found.
            EXPECT_EQ(replyError(ask(kPlain, lookUp)), 44u);
        }
        ADD_FAILURE() << "crated was never held while the user ran: " << script;
        return {};
    }

    // crated's next count directory flushes fail; its pid, or 0 when that could not be armed.
    pid_t failDirectoryFlushes(int count) {
        const pid_t daemon = device.servicePid(crated::kQRVServiceLabel);
        if (daemon <= 0 ||
            !platform::simkernel::armFault(platform::fs::kSyncDirectoryFault, EIO, count, daemon)
                 .ok())
            return 0;
        return daemon;
    }

    void expectNothingOfTheUsersLive() {
        EXPECT_EQ(namesIn(classRoot()), liveBefore);
        EXPECT_EQ(replyError(ask(kPlain, lookUp)), kNotFound);
        struct stat st {};
        ASSERT_EQ(::lstat(rootOnly.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode, S_IFDIR | 0700);
        EXPECT_EQ(namesIn(rootOnly), std::set<std::string>{"kept"});
        EXPECT_TRUE(testsupport::waitUntil([&] { return deathRowEmpty(); }));
        EXPECT_TRUE(fs::exists(rootOnly + "/kept")) << "death row went through the link";
    }

    const Dictionary create{{"Command", Value(uint64_t(0))},
                            {"ContainerClass", Value(uint64_t(2))},
                            {"UserID", Value(uint64_t(1))},
                            {"CreateIfNecessary", true}};
    const Dictionary lookUp{{"Command", Value(uint64_t(0))},
                            {"ContainerClass", Value(uint64_t(2))},
                            {"UserID", Value(uint64_t(1))}};
    testsupport::TempDir scratch{"crated-placement"};
    std::string rootOnly;
    std::set<std::string> liveBefore;
    pid_t held = 0; // the kernel, while stopped
    int runs = 0;
};

TEST_F(CratedNewContainerPlacementTest,
       AStagingContainerSwappedByItsUserIsNeitherMovedNorRecorded) {
    const struct {
        const char* what;
        const char* script;
    } swaps[] = {
        {"a link to a directory of root's", "mv \"$1\" \"$1.aside\" && ln -s \"$2\" \"$1\""},
        {"a directory of the user's", "mv \"$1\" \"$1.aside\" && mkdir \"$1\""},
        {"a link to the staging container itself",
         "mv \"$1\" \"$1.aside\" && ln -s \"$1.aside\" \"$1\""},
    };
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.what);
        auto reply = createWhileTheUserSwaps(swap.script);
        EXPECT_EQ(replyError(reply), kStagingMoveFailed) << Value(reply).description();
        EXPECT_EQ(reply.count("ReplyPath"), 0u);
        expectNothingOfTheUsersLive();
    }
    // Nothing was left behind that stands in the way of the next create.
    auto made = ask(kPlain, create);
    ASSERT_EQ(replyError(made), 1u) << Value(made).description();
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(text(made, "ReplyPath"))));
}

// Where the user owns the directory above the staging directory (as a home of the user's own
// would be), the staging directory itself can be swapped for a link: crated goes on in the
// one it made its container in, and nothing reaches the directory behind the link.
TEST_F(CratedNewContainerPlacementTest, AStagingDirectorySwappedForALinkIsNotFollowed) {
    const std::string above = fs::path(staging()).parent_path().string();
    ASSERT_EQ(::chown(above.c_str(), kMobile, kMobile), 0);
    auto reply = createWhileTheUserSwaps(
        "s=$(dirname \"$1\"); mv \"$s\" \"$s.aside\" && mkdir -p \"$s.mine/${1##*/}\" && "
        "ln -s \"$s.mine\" \"$s\"");
    ASSERT_EQ(replyError(reply), 1u) << Value(reply).description();
    const std::string live = text(reply, "ReplyPath");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(live)));
    EXPECT_TRUE(fs::exists(live + "/.com.velbin.hull_keeper.metadata.plist"));
    EXPECT_TRUE(fs::is_directory(live + "/Library/Caches"));
    const std::string mine = staging() + ".mine";
    EXPECT_EQ(namesIn(mine), std::set<std::string>{fs::path(live).filename().string()});
    EXPECT_TRUE(fs::is_empty(mine + "/" + fs::path(live).filename().string()));
    EXPECT_EQ(replyError(ask(kPlain, lookUp)), 1u);
}

TEST_F(CratedNewContainerPlacementTest, AFailedDirectoryFlushFailsTheCreateAndLeavesNothingLive) {
    const pid_t daemon = failDirectoryFlushes(1);
    ASSERT_GT(daemon, 0);
    auto reply = ask(kPlain, create);
    EXPECT_EQ(replyError(reply), kStagingMoveFailed) << Value(reply).description();
    expectNothingOfTheUsersLive();

    // The next create is made, flushed and found again by a crated started afresh.
    auto made = ask(kPlain, create);
    ASSERT_EQ(replyError(made), 1u) << Value(made).description();
    ::kill(daemon, SIGKILL);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return device.servicePid(crated::kQRVServiceLabel) != daemon; }));
    auto found = ask(kPlain, lookUp);
    ASSERT_EQ(replyError(found), 1u) << Value(found).description();
    EXPECT_EQ(text(found, "ReplyPath"), text(made, "ReplyPath"));
    EXPECT_EQ(uuidText(found, "ReplyUUID"), uuidText(made, "ReplyUUID"));
    EXPECT_TRUE(found.at("ReplyExisted").asBool());
}

// The class directory made by the create of its first container is flushed into the directory
// above before anything is made beneath it. When that flush fails (both ways crated makes it:
// from the user's directory, then from "/"), the directory is not left and nothing is staged.
TEST_F(CratedNewContainerPlacementTest, AClassDirectoryMadeByACreateIsFlushedIntoItsParent) {
    fs::rename(classRoot(), classRoot() + ".aside");
    const std::set<std::string> stagedBefore = namesIn(staging());
    ASSERT_GT(failDirectoryFlushes(2), 0);
    auto reply = ask(kPlain, create);
    EXPECT_EQ(replyError(reply), kStagingMoveFailed) << Value(reply).description();
    EXPECT_EQ(reply.count("ReplyPath"), 0u);
    EXPECT_FALSE(fs::exists(classRoot()));
    EXPECT_EQ(newStagingContainer(stagedBefore), "");

    auto made = ask(kPlain, create);
    ASSERT_EQ(replyError(made), 1u) << Value(made).description();
    EXPECT_EQ(fs::path(text(made, "ReplyPath")).parent_path(), fs::path(classRoot()));
}

} // namespace
} // namespace cratedtest
