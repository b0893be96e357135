// A container's owner replaces its Library with a link to a directory of root's: recreating
// the default structure (8, 22) and making the assets directory (28) answer an error and
// change nothing there.
#include "tests/containers/front/CratedProcessFixture.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace cratedtest {
namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

// The code a refused request must answer with. Success is 1 in these replies, not 0, so a non-zero
// code alone does not mean failure.
constexpr uint64_t kSubdirectoryFailed = 6;

class CratedLinkedLibraryTest : public CratedProcessFixture {
protected:
    void SetUp() override {
        CratedProcessFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be
        // checked before the first request.
        if (HasFatalFailure())
            return;
        // The reply gives the container's path, where the link is planted, and its UUID, which the
        // requests to recreate the structure send back.
        auto made = ask(kPlain, {{"Command", Value(uint64_t(0))},
                                 {"ContainerClass", Value(uint64_t(2))},
                                 {"UserID", Value(uint64_t(1))},
                                 {"CreateIfNecessary", true}});
        ASSERT_EQ(replyError(made), 1u) << Value(made).description();
        container = text(made, "ReplyPath");
        uuid = uuidValue(made, "ReplyUUID");
        ASSERT_TRUE(fs::is_directory(container + "/Library/Caches")) << container;

        // Root's own library, with a Preferences only root may enter.
        rootLibrary = device.hostPath("/private/var/root/Library");
        fs::create_directories(rootLibrary + "/Preferences");
        ::chmod((rootLibrary + "/Preferences").c_str(), 0700);
        // Taken before the link exists, so that a later difference can only come from the
        // requests. The real Library must then be removed first, since a link cannot be made over
        // an existing name.
        before = snapshot();
        fs::remove_all(container + "/Library");
        fs::create_directory_symlink(rootLibrary, container + "/Library");
    }

    // Every item of root's library with its owner and mode.
    std::map<std::string, std::pair<uid_t, mode_t>> snapshot() const {
        std::map<std::string, std::pair<uid_t, mode_t>> items;
        // Only direct items are listed. A directory created through the link would appear as a new
        // key, and a changed owner or mode as a changed value; changes deeper down go unnoticed.
        for (const auto& entry : fs::directory_iterator(rootLibrary)) {
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            items[entry.path().filename().string()] = {st.st_uid, st.st_mode};
        }
        return items;
    }
    void expectRootLibraryUntouched() {
        EXPECT_EQ(snapshot(), before);
        // Checks the starting state itself: had Preferences not been root's with mode 0700, two
        // equal snapshots would prove little.
        EXPECT_EQ(before.at("Preferences"), std::make_pair(uid_t(0), mode_t(S_IFDIR | 0700)));
    }

    std::map<std::string, std::pair<uid_t, mode_t>> before;
    std::string container;
    Value uuid;
    std::string rootLibrary;
};

TEST_F(CratedLinkedLibraryTest, RecreatingTheStructureRefusesTheLink) {
    // The link stays in place between the two commands, so both meet the same state.
    for (uint64_t command : {uint64_t(8), uint64_t(22)}) {
        SCOPED_TRACE(command);
        auto reply = ask(kAllowed, {{"Command", Value(command)},
                                    {"ContainerClass", Value(uint64_t(2))},
                                    {"UserID", Value(uint64_t(1))},
                                    {"UUID", uuid},
                                    {"Identifier", "com.velbin.test.plainapp"}});
        EXPECT_EQ(replyError(reply), kSubdirectoryFailed) << Value(reply).description();
        expectRootLibraryUntouched();
    }
    // The structure comes back once the link is gone.
    fs::remove(container + "/Library");
    // Removing the link leaves the directory behind it alone. The request is the one refused
    // above, so the link was the cause of the refusal.
    auto reply = ask(kAllowed, {{"Command", Value(uint64_t(8))},
                                {"ContainerClass", Value(uint64_t(2))},
                                {"UserID", Value(uint64_t(1))},
                                {"UUID", uuid},
                                {"Identifier", "com.velbin.test.plainapp"}});
    EXPECT_EQ(replyError(reply), 1u) << Value(reply).description();
    EXPECT_TRUE(fs::is_directory(container + "/Library/Preferences"));
}

TEST_F(CratedLinkedLibraryTest, AssetsDirectoryIsNotMadeThroughTheLink) {
    auto reply = ask(kPlain, {{"Command", Value(uint64_t(28))},
                              {"Identifier", "com.velbin.test.plainapp"},
                              {"IsRelative", false},
                              {"CreateIfNecessary", true}});
    EXPECT_EQ(replyError(reply), kSubdirectoryFailed) << Value(reply).description();
    // A refusal must not hand out a path that leads through the link.
    EXPECT_EQ(reply.count("ReplyPath"), 0u);
    expectRootLibraryUntouched();
}

} // namespace
} // namespace cratedtest
