// The content index shared by the daemon and the app: changes from two processes at once,
// and files an app may have left in any state.
#include "platform/tetherlink/TQContentIndex.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/ProtectionClass.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using platform::tetherlink::TQContentIndex;
namespace stdfs = std::filesystem;

namespace {

class TQContentIndexTest : public ::testing::Test {
protected:
    std::string folder() const { return dir_.file("Inbox"); }
    std::string indexFile() const { return folder() + "/" + tetherlink::kTQContentIndexFileName; }
    void writeIndexFile(std::string_view bytes) {
        stdfs::create_directories(folder());
        ASSERT_TRUE(writeFileAtomically(indexFile(), bytes));
    }
    static std::string bytesOf(const Value& v, PropertyListFormat format) {
        auto data = writePropertyList(v, format);
        return std::string(data->begin(), data->end());
    }

    testsupport::TempDir dir_;
};

std::vector<std::string> named(const char* prefix, int n) {
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(prefix + std::to_string(i));
    return ids;
}

// Runs `work` in a child process, in step with the parent: both start when the parent says.
class Child {
public:
    explicit Child(const std::function<bool()>& work) {
        int go[2];
        EXPECT_EQ(::pipe(go), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 1)
                ::_exit(3);
            ::_exit(work() ? 0 : 1);
        }
        ::close(go[0]);
        go_ = go[1];
    }
    void start() {
        EXPECT_EQ(::write(go_, "g", 1), 1);
        ::close(go_);
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

TEST_F(TQContentIndexTest, EachSideRemovesWhatTheOtherAddedWhileBothWriteAtOnce) {
    const auto daemonIDs = named("daemon-", 150);
    const auto appIDs = named("app-", 150);
    auto addAll = [](const std::vector<std::string>& ids) {
        return [ids](TQContentIndex& index) {
            bool ok = true;
            for (const auto& id : ids)
                ok = index.addContentIdentifier(id) && ok;
            return ok;
        };
    };
    auto removeAll = [](const std::vector<std::string>& ids) {
        return [ids](TQContentIndex& index) {
            bool ok = true;
            for (const auto& id : ids)
                ok = index.removeContentIdentifier(id) && ok;
            return ok;
        };
    };

    // Both of the app's rounds are forked before this process writes: a write may talk to the
    // kernel stand-in from other threads, which a fork would not carry over.
    auto appSide = [&](const std::function<bool(TQContentIndex&)>& work) {
        return std::make_unique<Child>([&, work] {
            TQContentIndex index(dir_.path(), "Inbox");
            return work(index);
        });
    };
    auto appAdds = appSide(addAll(appIDs));
    auto appRemoves = appSide(removeAll(daemonIDs));
    TQContentIndex index(dir_.path(), "Inbox");
    auto runBoth = [&](Child& app, const std::function<bool(TQContentIndex&)>& daemonSide) {
        app.start();
        EXPECT_TRUE(daemonSide(index));
        EXPECT_EQ(app.wait(), 0);
    };

    // No change of either side is lost to the other's rewrite of the file.
    runBoth(*appAdds, addAll(daemonIDs));
    auto both = TQContentIndex(dir_.path(), "Inbox").contentIdentifiers();
    std::set<std::string> all(both.begin(), both.end());
    EXPECT_EQ(both.size(), 300u);
    for (const auto& id : daemonIDs)
        EXPECT_TRUE(all.count(id)) << id;
    for (const auto& id : appIDs)
        EXPECT_TRUE(all.count(id)) << id;

    // The app removes what the daemon added and the daemon what the app added.
    runBoth(*appRemoves, removeAll(appIDs));
    EXPECT_TRUE(TQContentIndex(dir_.path(), "Inbox").contentIdentifiers().empty());
}

TEST_F(TQContentIndexTest, AddIsOnceRemoveOfWhatIsMissingFailsAndInvalidateStopsChanges) {
    TQContentIndex index(dir_.path(), "Inbox");
    EXPECT_TRUE(index.contentIdentifiers().empty());
    EXPECT_FALSE(index.removeContentIdentifier("a")) << "nothing there, not even the folder";
    EXPECT_TRUE(index.addContentIdentifier("a"));
    EXPECT_TRUE(index.addContentIdentifier("b"));
    EXPECT_TRUE(index.addContentIdentifier("a"));
    EXPECT_EQ(index.contentIdentifiers(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(index.removeContentIdentifier("c"));

    // The file is what the other side reads: a binary property list of the identifiers.
    auto onDisk = readPropertyListFile(indexFile());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, Value(Array{Value("a"), Value("b")}));

    index.invalidate();
    EXPECT_FALSE(index.addContentIdentifier("c"));
    EXPECT_FALSE(index.removeContentIdentifier("a"));
    EXPECT_EQ(TQContentIndex(dir_.path(), "Inbox").contentIdentifiers(), (std::vector<std::string>{"a", "b"}))
        << "the file outlives the object";
}

TEST_F(TQContentIndexTest, AnUnreadableFileReadsEmptyAndAnAddReplacesIt) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a property list", "not a plist at all"},
        {"empty file", ""},
        {"truncated binary list", bytesOf(Value(Array{Value("a")}), PropertyListFormat::Binary).substr(0, 12)},
        {"a dictionary", bytesOf(Value(Dictionary{{"a", 1}}), PropertyListFormat::Binary)},
        {"an array with a number", bytesOf(Value(Array{Value("a"), Value(int64_t(3))}), PropertyListFormat::Binary)},
        {"larger than the bound", std::string(tetherlink::kTQContentIndexMaxFileSize + 1, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeIndexFile(c.bytes);
        TQContentIndex index(dir_.path(), "Inbox");
        EXPECT_TRUE(index.contentIdentifiers().empty());
        EXPECT_FALSE(index.removeContentIdentifier("a"));
        EXPECT_TRUE(index.addContentIdentifier("new"));
        EXPECT_EQ(index.contentIdentifiers(), (std::vector<std::string>{"new"}));
    }
}

TEST_F(TQContentIndexTest, AnXmlListOfStringsIsReadAndDuplicatesCountOnce) {
    writeIndexFile(bytesOf(Value(Array{Value("a"), Value("b"), Value("a")}), PropertyListFormat::Xml));
    TQContentIndex index(dir_.path(), "Inbox");
    EXPECT_EQ(index.contentIdentifiers(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(index.removeContentIdentifier("a"));
    EXPECT_EQ(index.contentIdentifiers(), (std::vector<std::string>{"b"}));
}

TEST_F(TQContentIndexTest, LinksPlantedInTheAppsFolderAreNeverFollowed) {
    const std::string outside = dir_.file("outside.plist");
    ASSERT_TRUE(writeFileAtomically(outside, bytesOf(Value(Array{Value("secret")}), PropertyListFormat::Binary)));

    // A link in the index file's place: not read through, and replaced by a change.
    stdfs::create_directories(folder());
    stdfs::create_symlink(outside, indexFile());
    TQContentIndex index(dir_.path(), "Inbox");
    EXPECT_TRUE(index.contentIdentifiers().empty());
    EXPECT_TRUE(index.addContentIdentifier("a"));
    EXPECT_FALSE(stdfs::is_symlink(indexFile()));
    EXPECT_EQ(*readPropertyListFile(outside), Value(Array{Value("secret")}));

    // A link in the lock file's place, or in the folder's: refused.
    const std::string lockTarget = dir_.file("lock-target");
    stdfs::remove(folder() + "/" + tetherlink::kTQContentIndexLockFileName);
    stdfs::create_symlink(lockTarget, folder() + "/" + tetherlink::kTQContentIndexLockFileName);
    EXPECT_FALSE(index.addContentIdentifier("b"));
    EXPECT_FALSE(stdfs::exists(lockTarget));

    const std::string elsewhere = dir_.file("elsewhere");
    stdfs::create_directories(elsewhere);
    const std::string linked = dir_.file("LinkedInbox");
    stdfs::create_symlink(elsewhere, linked);
    TQContentIndex throughLink(dir_.path(), "LinkedInbox");
    EXPECT_FALSE(throughLink.addContentIdentifier("c"));
    EXPECT_TRUE(stdfs::is_empty(elsewhere));
}

// The daemon, as root, changes indexes deep in a container the app owns: a link the app put
// in place of any folder on the way is never followed, and nothing is made or read through it.
TEST_F(TQContentIndexTest, LinksPlantedAboveTheFolderAreNeverFollowed) {
    const std::string elsewhere = dir_.file("elsewhere");
    stdfs::create_directories(elsewhere + "/Pairing/Inbox");
    ASSERT_TRUE(writeFileAtomically(elsewhere + "/Pairing/Inbox/" + tetherlink::kTQContentIndexFileName,
                                    bytesOf(Value(Array{Value("secret")}), PropertyListFormat::Binary)));
    stdfs::create_directories(dir_.file("container"));
    stdfs::create_symlink(elsewhere, dir_.file("container/Library"));

    TQContentIndex index(dir_.file("container"), "Library/Pairing/Inbox");
    EXPECT_TRUE(index.contentIdentifiers().empty()) << "not read through the link";
    EXPECT_FALSE(index.addContentIdentifier("a"));
    EXPECT_FALSE(index.removeContentIdentifier("secret"));
    EXPECT_EQ(*readPropertyListFile(elsewhere + "/Pairing/Inbox/" + tetherlink::kTQContentIndexFileName),
              Value(Array{Value("secret")}));
    EXPECT_FALSE(stdfs::exists(elsewhere + "/Pairing/Inbox/" + tetherlink::kTQContentIndexLockFileName));

    // Without the link the folders are made and the files have class C.
    stdfs::remove(dir_.file("container/Library"));
    EXPECT_TRUE(index.addContentIdentifier("a"));
    for (const char* name : {tetherlink::kTQContentIndexFileName, tetherlink::kTQContentIndexLockFileName}) {
        SCOPED_TRACE(name);
        int fd = ::open(dir_.file(std::string("container/Library/Pairing/Inbox/") + name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int32_t protection = -1;
        EXPECT_EQ(platform::fs::getProtectionClass(fd, &protection), 0);
        ::close(fd);
        EXPECT_EQ(protection, platform::fs::kProtectionClassC);
    }
}

} // namespace
