// A file seen at its path is taken as still there only while nothing on that path changed.
#include "containers/storage/QRVPresenceWatch.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crated {
namespace {

namespace stdfs = std::filesystem;

// Keeps one metadata file four levels below a temporary directory and asks a QRVPresenceWatch
// about it. The tests read the pair from ask(): true and false means answered from memory, true
// and true means looked up and found, false and true means looked up and not found.
class QRVPresenceWatchTest : public ::testing::Test {
public:
    // These paths are public because the takeAway functions below reach them through a reference
    // to this base class, which protected access from a derived test would not allow.
    std::string home() const { return temp_.file("home"); }
    std::string classDirectory() const { return home() + "/Data/Application"; }
    std::string container() const { return classDirectory() + "/C0FFEE"; }
    std::string metadata() const { return container() + "/.metadata.plist"; }

protected:
    void SetUp() override { makeTree(); }
    // Also called within a test, after the whole temporary directory has been removed;
    // create_directories makes every missing level again.
    void makeTree() {
        stdfs::create_directories(container());
        std::ofstream(metadata()) << "metadata";
    }

    // The answer, and whether the path was walked for it.
    std::pair<bool, bool> ask(const std::string& path) {
        bool walked = false;
        // The watch calls the function only when it cannot answer from what it remembers, so the
        // flag set inside tells the two ways apart.
        const bool present = watch_.isPresent(path, [&] {
            walked = true;
            std::error_code ignored;
            // The last component is not followed if it is a link, and the error code keeps a
            // missing directory on the way from throwing.
            return stdfs::exists(stdfs::symlink_status(path, ignored));
        });
        return {present, walked};
    }
    std::pair<bool, bool> ask() { return ask(metadata()); }

    // Declared before the watch, so it is destroyed after it and the watched directory outlives
    // the watch.
    testsupport::TempDir temp_{"presence"};
    QRVPresenceWatch watch_;
};

TEST_F(QRVPresenceWatchTest, AnUnchangedPathIsWalkedOnce) {
    EXPECT_EQ(ask(), std::make_pair(true, true));
    EXPECT_EQ(ask(), std::make_pair(true, false));
    // Changes beside the path do not count.
    std::ofstream(container() + "/Documents") << "x";
    stdfs::remove(container() + "/Documents");
    // OTHER lies in the same directory as the container, as Documents lies beside the metadata
    // file. The watch therefore has to go by the name that changed, not just by the directory.
    stdfs::create_directory(classDirectory() + "/OTHER");
    stdfs::rename(classDirectory() + "/OTHER", classDirectory() + "/MOVED");
    stdfs::remove(classDirectory() + "/MOVED");
    EXPECT_EQ(ask(), std::make_pair(true, false));
}

TEST_F(QRVPresenceWatchTest, WhatTakesTheFileAwayIsSeen) {
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture and get the fixture as an
        // argument.
        void (*takeAway)(const QRVPresenceWatchTest& t);
    } cases[] = {
        {"file removed", [](const auto& t) { stdfs::remove(t.metadata()); }},
        {"file renamed",
         [](const auto& t) { stdfs::rename(t.metadata(), t.container() + "/renamed"); }},
        {"container removed", [](const auto& t) { stdfs::remove_all(t.container()); }},
        {"container renamed",
         [](const auto& t) { stdfs::rename(t.container(), t.classDirectory() + "/ELSEWHERE"); }},
        {"class directory moved aside and made again",
         [](const auto& t) {
             // The file still exists under the ".aside" name. Only the path stopped leading to it,
             // which is what must be noticed.
             stdfs::rename(t.classDirectory(), t.classDirectory() + ".aside");
             stdfs::create_directory(t.classDirectory());
         }},
        {"a directory far above swapped for an empty one",
         [](const auto& t) {
             stdfs::rename(t.home(), t.home() + ".aside");
             stdfs::create_directories(t.classDirectory());
         }},
        {"a directory above swapped for a link to where it went",
         [](const auto& t) {
             // After these two steps the old path still reaches the file, now through the link.
             // The removal that follows goes by the other name, and it is what makes the right
             // answer false.
             stdfs::rename(t.home() + "/Data", t.home() + "/Data.aside");
             stdfs::create_directory_symlink(t.home() + "/Data.aside", t.home() + "/Data");
             stdfs::remove(t.home() + "/Data.aside/Application/C0FFEE/.metadata.plist");
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        stdfs::remove_all(temp_.path());
        makeTree();
        ASSERT_TRUE(ask().first);
        // Makes sure the answer is remembered before the change. Otherwise the walk expected
        // afterwards would happen anyway and prove nothing.
        ASSERT_EQ(ask(), std::make_pair(true, false));
        each.takeAway(*this);
        EXPECT_EQ(ask(), std::make_pair(false, true));
        // Made again at the same path, it is found again.
        stdfs::remove_all(temp_.path());
        // A new file and new directories stand at the old path, so what was watched before no
        // longer counts and a walk is due.
        makeTree();
        EXPECT_EQ(ask(), std::make_pair(true, true));
    }
}

TEST_F(QRVPresenceWatchTest, AMissingFileIsNotRemembered) {
    const std::string later = classDirectory() + "/LATER/.metadata.plist";
    // An absent file must be looked for each time. Here even its directory is absent, and it
    // appears later without the watch being told.
    EXPECT_EQ(ask(later), std::make_pair(false, true));
    stdfs::create_directory(classDirectory() + "/LATER");
    std::ofstream(later) << "metadata";
    EXPECT_EQ(ask(later), std::make_pair(true, true));
    EXPECT_EQ(ask(later), std::make_pair(true, false));
}

TEST_F(QRVPresenceWatchTest, APathThroughALinkIsWalkedEveryTime) {
    stdfs::create_directory_symlink(home(), temp_.file("link"));
    const std::string throughLink = temp_.file("link") + "/Data/Application/C0FFEE/.metadata.plist";
    // The first answer is not kept: a change of where the link leads would not show in the
    // directories it led to before.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ask(throughLink), std::make_pair(true, true)) << i;
    // The link retargeted at nothing.
    stdfs::remove(temp_.file("link"));
    // The link itself exists again but leads nowhere, so an answer kept from the loop above would
    // be wrong.
    stdfs::create_directory_symlink(temp_.file("nowhere"), temp_.file("link"));
    EXPECT_EQ(ask(throughLink), std::make_pair(false, true));
}

TEST_F(QRVPresenceWatchTest, LostChangesForgetWhatWasSeen) {
    ASSERT_TRUE(ask().first);
    // More changes beside the path than the kernel queues for one watcher, two files in
    // turn, since the same change twice running is queued once.
    const std::string siblings[] = {container() + "/Library", container() + "/Documents"};
    for (const auto& sibling : siblings)
        std::ofstream(sibling) << "x";
    // Used if the limit cannot be read: extraction from a file that did not open leaves the
    // variable as it is.
    int limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // Runs one time more than the limit, for instance 16385 changes for a queue of 16384.
    for (int i = 0; i <= limit; ++i)
        ASSERT_EQ(::utimensat(AT_FDCWD, siblings[i % 2].c_str(), nullptr, 0), 0);
    // The file was there all along. The walk is needed because a removal could have been among the
    // lost changes; the next answer comes from memory again.
    EXPECT_EQ(ask(), std::make_pair(true, true));
    EXPECT_EQ(ask(), std::make_pair(true, false));
}

TEST_F(QRVPresenceWatchTest, AChangeOfAccessOnThePathCounts) {
    ASSERT_TRUE(ask().first);
    // The file does not move, but access to a directory above it can decide whether the path can
    // be reached at all.
    ASSERT_EQ(::chmod(classDirectory().c_str(), 0700), 0);
    EXPECT_EQ(ask(), std::make_pair(true, true));
}

} // namespace
} // namespace crated
