// Safe harbors registered through the running helper, as the mobile user, from source
// directories the mobile user prepared.
#include "tests/installhelper/service/BundlewrightMobileFixture.h"

namespace bundlewrighttest {
namespace {

using platform::Dictionary;

// The fixture prepares a source directory below the mobile user's Harbors directory, asks the
// running helper to register it and then looks at three things: the reply, the source directory
// and the container that world reports for the same identifier and type. A refused or failed
// request must leave the source as it was, while a successful one uses it up.
class BundlewrightSafeHarborProcessTest : public BundlewrightMobileFixture {
protected:
    static constexpr const char* kGone = "com.example.gone";

    // S with its Info.plist and the entries of "Container", all the mobile user's.
    std::string source(const std::string& name,
                       const std::vector<std::string>& entries = {"Documents/a.txt",
                                                                  "Library/Preferences/p.plist"}) {
        const std::string s = host("/private/var/mobile/Harbors/" + name);
        mobileDirectory(s + "/Container");
        writePlist(s + "/Info/Info.plist", Dictionary{{"BQBundleIdentifier", kGone}, {"Kept", 7}});
        // Each file holds its own relative path as its text, so reading "Documents/a.txt" in the
        // container proves both that the file arrived and that it is the right one.
        for (const std::string& entry : entries)
            write(s + "/Container/" + entry, entry);
        // The tree is given away only after everything is written. A test that adds an entry later
        // has to call giveToMobile again if the owner matters.
        giveToMobile(s);
        return s;
    }
    Dictionary harbor(const std::string& identifier, int type, const std::string& from) {
        return ask(kAllowed, {"harbor", identifier, std::to_string(type), from});
    }
    // Every path below the directory, relative to it.
    static std::vector<std::string> tree(const std::string& directory) {
        // With the error code overload a directory that cannot be opened yields an empty list
        // instead of an exception.
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(directory, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            out.push_back(fs::relative(it->path(), directory));
        // Directory order is unspecified, so without the sort two equal trees could compare as
        // different.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(BundlewrightSafeHarborProcessTest, OnlyDataClassesAreHarboredAndTheTypeIsCheckedFirst) {
    // No Info.plist at all: the type is refused before anything is read.
    const std::string empty = host("/private/var/mobile/Harbors/Empty");
    mobileDirectory(empty);
    for (int type : {1, 3, 5, 8}) {
        SCOPED_TRACE(type);
        // The directory has no Info.plist, so a helper that read it first would answer 31 here
        // instead of 25.
        Dictionary reply = harbor(kGone, type, empty);
        EXPECT_EQ(errorCode(reply), 25) << helperLog();
        EXPECT_EQ(errorText(reply, "description"),
                  "Safe harbors are not supported for container type " + std::to_string(type));
    }
    // The same directory with a type that is allowed gets past the type check and fails on the
    // missing file, which confirms the order of the two checks.
    EXPECT_EQ(errorCode(harbor(kGone, 2, empty)), 31);
    EXPECT_EQ(errorText(harbor(kGone, 2, empty), "description"),
              "Could not load safe harbor Info.plist at path " + empty + "/Info/Info.plist");
    EXPECT_EQ(world({"data", "2", kGone}).count("path"), 0u) << "no container was made";
    EXPECT_NE(helperLog().find("Register Safe Harbor failed: "), std::string::npos);
}

// Not a dictionary, and one the mobile user may not read: the superuser does not read it.
TEST_F(BundlewrightSafeHarborProcessTest, AnInfoPlistTheMobileUserCannotReadAsADictionaryIs31) {
    const std::string array = source("Array");
    // This replaces the valid dictionary that source wrote. An array is still a readable property
    // list, so only its top-level type can cause the refusal.
    writePlist(array + "/Info/Info.plist", platform::Array{"not", "a", "dictionary"});
    EXPECT_EQ(errorCode(harbor(kGone, 2, array)), 31) << helperLog();

    const std::string secret = host("/private/var/root/Info.plist");
    // The contents would be accepted as an Info.plist. Only mode 0600 and the superuser's
    // ownership stand in the way, so code 31 shows that the link was not read with the helper's
    // own rights.
    writePlist(secret, Dictionary{{"BQBundleIdentifier", "root's"}});
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string linked = source("Linked");
    fs::remove(linked + "/Info/Info.plist");
    ASSERT_EQ(::symlink(secret.c_str(), (linked + "/Info/Info.plist").c_str()), 0);
    EXPECT_EQ(errorCode(harbor(kGone, 2, linked)), 31) << helperLog();
    EXPECT_EQ(world({"data", "2", kGone}).count("path"), 0u);

    // A FIFO nobody writes to is refused without waiting for a writer.
    const std::string piped = source("Piped");
    fs::remove(piped + "/Info/Info.plist");
    ASSERT_EQ(::mkfifo((piped + "/Info/Info.plist").c_str(), 0666), 0);
    // The FIFO was created after source gave the tree away, so ownership is passed on once more.
    giveToMobile(piped);
    EXPECT_EQ(errorCode(harbor(kGone, 2, piped)), 31) << helperLog();
    EXPECT_EQ(world({"data", "2", kGone}).count("path"), 0u);
}

TEST_F(BundlewrightSafeHarborProcessTest, AnExistingContainerIs32AndBothAreLeftAlone) {
    Dictionary existing = world({"make-data", "2", kGone});
    ASSERT_EQ(existing.count("path"), 1u) << platform::Value(existing).description();
    const std::string container = text(existing, "path");
    write(container + "/Documents/mine.txt", "mine");
    const std::string s = source("Taken");
    // The listing is taken before the request, so that a file moved out and not returned would
    // show up as a difference.
    const auto before = tree(s);

    Dictionary reply = harbor(kGone, 2, s);
    EXPECT_EQ(errorCode(reply), 32) << helperLog();
    EXPECT_EQ(errorText(reply, "description"),
              "Safe harbor already exists with identifier com.example.gone for type 2");
    EXPECT_EQ(tree(s), before);
    EXPECT_EQ(read(container + "/Documents/mine.txt"), "mine");
    Dictionary after = world({"data", "2", kGone});
    EXPECT_EQ(text(after, "path"), container);
    // A container made from a harbor reports status 3 in the tests below. Status 1 shows that the
    // refused request did not turn this one into a harbor.
    EXPECT_EQ(platform::getOr<uint64_t>(after, "status", 0), 1u);
}

TEST_F(BundlewrightSafeHarborProcessTest, AHarborOfAnEmptySourceHoldsOnlyTheDefaultStructure) {
    const std::string s = source("Empty", {});
    Dictionary reply = harbor(kGone, 4, s);
    ASSERT_EQ(errorCode(reply), 0) << errorText(reply, "description") << helperLog();
    Dictionary made = world({"data", "4", kGone});
    ASSERT_EQ(made.count("path"), 1u);
    EXPECT_EQ(platform::getOr<uint64_t>(made, "status", 0), 3u);
    // A container of the same type made the ordinary way supplies the expected tree, so the
    // default structure is not spelled out here.
    Dictionary fresh = world({"make-data", "4", "com.example.fresh"});
    ASSERT_EQ(fresh.count("path"), 1u);
    EXPECT_EQ(tree(text(made, "path")), tree(text(fresh, "path")));
    // The source goes even though it had no entries to move.
    EXPECT_FALSE(exists(s));
}

TEST_F(BundlewrightSafeHarborProcessTest, ARegisteredHarborIsLiveWithItsMarkAndTheSourceIsGone) {
    const std::string s = source("Good");
    // A link planted among the data to a file only the superuser may read stays behind.
    const std::string secret = host("/private/var/root/secret");
    write(secret, "root's");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(secret.c_str(), (s + "/Container/planted").c_str()), 0);

    Dictionary reply = harbor(kGone, 2, s);
    ASSERT_EQ(errorCode(reply), 0) << errorText(reply, "description") << helperLog();
    EXPECT_FALSE(exists(s));
    Dictionary made = world({"data", "2", kGone});
    ASSERT_EQ(made.count("path"), 1u) << platform::Value(made).description();
    EXPECT_EQ(platform::getOr<uint64_t>(made, "status", 0), 3u);
    const std::string container = text(made, "path");
    EXPECT_EQ(read(container + "/Documents/a.txt"), "Documents/a.txt");
    EXPECT_EQ(read(container + "/Library/Preferences/p.plist"), "Library/Preferences/p.plist");
    EXPECT_FALSE(exists(container + "/planted"));
    // Removing the source must remove the planted link only, not the file it points to.
    EXPECT_EQ(read(secret), "root's");
    const Dictionary* info = platform::get<Dictionary>(made, "info");
    ASSERT_TRUE(info);
    // The whole dictionary is compared. "Kept" is there to show that the Info.plist is stored
    // complete and not just its identifier.
    EXPECT_EQ(platform::Value(info->at("com.velbin.Hullkeeper.SafeHarborInfo")),
              platform::Value(Dictionary{{"BQBundleIdentifier", kGone}, {"Kept", 7}}));
}

// An entry the mobile user cannot move (a directory it may not write to another place) ends
// the walk: the container goes, and what was moved is back in the source for a retry.
TEST_F(BundlewrightSafeHarborProcessTest, AFailedMoveDestroysTheContainerAndPutsTheDataBack) {
    std::vector<std::string> entries{"a.txt", "b.txt", "c.txt", "d.txt", "Locked/inside.txt"};
    const std::string s = source("Partial", entries);
    // Listed after at least one other entry, so that something was moved before it failed.
    std::string locked = "Locked";
    // The order of a directory listing cannot be chosen, but a new name may change it. If "Locked"
    // is listed first it becomes "Locked0", then "Locked1" and so on, for at most 20 attempts.
    for (int attempt = 0;
         fs::directory_iterator(s + "/Container")->path().filename() == locked && attempt < 20;
         ++attempt) {
        const std::string renamed = "Locked" + std::to_string(attempt);
        fs::rename(s + "/Container/" + locked, s + "/Container/" + renamed);
        locked = renamed;
    }
    // If the directory is still listed first, nothing would have been moved before the failure and
    // the test would prove nothing, so it stops here.
    ASSERT_NE(fs::directory_iterator(s + "/Container")->path().filename(), locked);
    entries.back() = locked + "/inside.txt";
    // Moving a directory to another parent rewrites its ".." entry, which an ordinary user may do
    // only with write permission on the directory itself.
    ASSERT_EQ(::chmod((s + "/Container/" + locked).c_str(), 0555), 0);
    const auto before = tree(s);

    Dictionary reply = harbor(kGone, 7, s);
    EXPECT_EQ(errorCode(reply), 21) << helperLog();
    // Calling rfind with position 0 tests for a prefix. The rest of the message is the
    // destination, which is not known in advance.
    EXPECT_EQ(errorText(reply, "description")
                  .rfind("Failed to move " + s + "/Container/" + locked + " to ", 0),
              0u)
        << errorText(reply, "description");
    EXPECT_EQ(tree(s), before) << "every entry is in the source again";
    // The renamed directory's file still holds the text written under its first name, so
    // "Locked0/inside.txt" reads "Locked/inside.txt".
    for (const std::string& entry : entries)
        EXPECT_EQ(read(s + "/Container/" + entry),
                  entry.rfind("Locked", 0) == 0 ? "Locked/inside.txt" : entry);
    EXPECT_EQ(world({"data", "7", kGone}).count("path"), 0u) << "the new container was destroyed";

    ASSERT_EQ(::chmod((s + "/Container/" + locked).c_str(), 0755), 0);
    // Success here also shows that the failed attempt left no container behind, since an existing
    // one would give 32.
    EXPECT_EQ(errorCode(harbor(kGone, 7, s)), 0) << "the retry registers it" << helperLog();
}

} // namespace
} // namespace bundlewrighttest
