/*
 * Exercises the shared container cache against real directories and checks the sandbox mappings it
 * keeps in step. A typical test writes container directories with metadata files first and then
 * queries. The first query for a user, class and transient flag reads that class root, and later
 * ones work on the loaded records, so a directory made after that stays unseen until it is added
 * through the cache. Loaded records are still checked against the disk, which is how deleted
 * metadata is noticed.
 */
#include "containers/storage/QRVContainerCache.h"

#include "containers/front/QRVError.h"
#include "platform/foundation/PropertyList.h"
#include "platform/sandbox/SandboxUserState.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/containers/storage/StorageFixture.h"

#include <cerrno>
#include <filesystem>
#include <thread>

using namespace crated;
using platform::Error;
using platform::sandbox::userStateMapping;
namespace fs = std::filesystem;

namespace {

// Writes containers straight to disk, bypassing the cache, so a test decides what the first read
// of a class root will find.
class QRVContainerCacheTest : public storagetest::StorageFixture {
protected:
    QRVContainerCache& cache() { return QRVContainerCache::sharedInstance(); }

    // A container directory with its metadata file, as it lies on disk after a create.
    FileURL makeContainer(uint32_t userId, uint64_t containerClass, const std::string& identifier,
                          bool transient = false, std::string name = {}) {
        FileURL root = QRVGlobalConfiguration::sharedInstance().containerDirectoryURLForUser(
            userId, containerClass, transient);
        // A random directory name serves where the path does not matter. Tests that depend on the
        // name, or need two known neighbours, pass their own.
        if (name.empty())
            name = platform::Uuid::random().string();
        FileURL url = root.URLByAppendingPathComponent(name, true);
        fs::create_directories(url.path());
        // The record's UUID is random and unrelated to the directory name, so two containers with
        // one identifier still differ by UUID.
        QRVMetadata record(userId, platform::Uuid::random(), containerClass, identifier,
                           std::nullopt, url, std::nullopt);
        // EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(platform::writePropertyListFile(url.path() + "/" + kQRVMetadataFileName,
                                                    record.metadataDictionary(),
                                                    platform::PropertyListFormat::Binary));
        return url;
    }

    // Leaves the directory itself in place, so the cache meets a container that has lost only its
    // metadata file.
    static void removeMetadata(const FileURL& url) {
        fs::remove(url.path() + "/" + kQRVMetadataFileName);
    }
};

} // namespace

TEST_F(QRVContainerCacheTest, AClassRootIsReadOnce) {
    FileURL first = makeContainer(501, 2, "com.example.first");
    Error error;
    auto found = cache().containerForUser(501, 2, "com.example.first", false, &error);
    ASSERT_TRUE(found) << error.description();
    EXPECT_EQ(found->url(), first);
    // Compares pointers: the second lookup must hand out the very same record, not an equal one
    // read again.
    EXPECT_EQ(found, cache().containerForUser(501, 2, "com.example.first", false, nullptr));

    // Put on disk behind the cache's back: not seen, the class is not read again.
    makeContainer(501, 2, "com.example.later");
    EXPECT_FALSE(cache().containerForUser(501, 2, "com.example.later", false, &error));
    EXPECT_EQ(error.code(), 21); // kQRVErrorNotFound
    // Listing works on the same loaded class, so the later container is absent here too.
    EXPECT_EQ(cache().allContainerIdentifiersForUser(501, 2, false, nullptr),
              (std::vector<std::string>{"com.example.first"}));
    // The rebuild mapped what it found in the sandbox.
    EXPECT_EQ(userStateMapping(501, 1, "com.example.first"), first.path());
}

TEST_F(QRVContainerCacheTest, DeletedMetadataIsStaleOnceThenNotFound) {
    FileURL url = makeContainer(501, 2, "com.example.app");
    // Loads the record while its metadata still exists. Without this step there would be no entry
    // to become stale.
    ASSERT_TRUE(cache().containerForUser(501, 2, "com.example.app", false, nullptr));
    removeMetadata(url);
    Error error;
    // The hit is checked against the disk, and the missing file drops the entry together with its
    // sandbox mapping. That is why the same lookup further down finds no entry and changes from 44
    // to 21.
    EXPECT_FALSE(cache().containerForUser(501, 2, "com.example.app", false, &error));
    EXPECT_EQ(error.code(), 44); // kQRVErrorCacheStale
    EXPECT_NE(error.localizedDescription().find("Cache: Data/Application: INCONSISTENT-No "
                                                "Metadata at: "),
              std::string::npos);
    EXPECT_EQ(userStateMapping(501, 1, "com.example.app"), std::nullopt);
    EXPECT_FALSE(cache().containerForUser(501, 2, "com.example.app", false, &error));
    EXPECT_EQ(error.code(), 21); // kQRVErrorNotFound
    EXPECT_EQ(error.localizedDescription(),
              "Cache: Data/Application: Container Not Found with ID: com.example.app");
}

TEST_F(QRVContainerCacheTest, BadClassAndUserPairs) {
    // Classes 0 and 14 are refused outright, with no underlying error. A known class paired with a
    // user that does not fit it, or with a user without a home, fails as a rebuild that wraps the
    // real cause.
    struct Case {
        uint32_t userId;
        uint64_t containerClass;
        int64_t code;
        int64_t underlyingCode; // 0: none
        std::string message;
    } cases[] = {
        {501, 1, kQRVErrorCacheRebuildFailed, kQRVErrorInvalidCacheInput,
         "Cache: 501-Bundle/Application: Failed to rebuild"},
        {33, 12, kQRVErrorCacheRebuildFailed, kQRVErrorInvalidCacheInput,
         "Cache: 33-Data/System: Failed to rebuild"},
        {501, 0, kQRVErrorInvalidCacheInput, 0, "Invalid Content Class: 0"},
        {501, 14, kQRVErrorInvalidCacheInput, 0, "Invalid Content Class: 14"},
        // A user without a home: the class cannot be read (no null path is used).
        {777, 2, kQRVErrorCacheRebuildFailed, kQRVErrorInvalidPath,
         "Cache: 777-Data/Application: Failed to rebuild"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Error error;
        EXPECT_FALSE(cache().containerForUser(c.userId, c.containerClass, "com.x", false, &error));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.message);
        if (c.underlyingCode == 0)
            continue;
        // ASSERT, since the next line dereferences the underlying error.
        ASSERT_TRUE(error.underlyingError());
        EXPECT_EQ(error.underlyingError()->code(), c.underlyingCode);
    }
    Error error;
    // Asks again for a pair that already failed in the table: the failure must not be remembered
    // as an empty class, or this lookup would report "not found" with no cause attached.
    cache().containerForUser(501, 1, "com.x", false, &error);
    EXPECT_EQ(error.underlyingError()->localizedDescription(),
              "Invalid cache get-userId 501 for class 1");
    // A class that cannot be read gives no list at all, which callers can tell from the empty list
    // of a class without containers.
    EXPECT_FALSE(cache().allContainersForUser(501, 1, false, &error));
    EXPECT_EQ(error.code(), 43); // kQRVErrorCacheRebuildFailed
}

TEST_F(QRVContainerCacheTest, TransientAndLiveAreIndependent) {
    // The same user, class and identifier exist in both trees, so only the transient flag tells
    // these two apart. The plugin exists in the transient tree alone.
    FileURL live = makeContainer(501, 2, "com.example.app");
    FileURL transient = makeContainer(501, 2, "com.example.app", true);
    FileURL onlyTransient = makeContainer(501, 4, "com.example.plugin", true);
    auto a = cache().containerForUser(501, 2, "com.example.app", false, nullptr);
    auto b = cache().containerForUser(501, 2, "com.example.app", true, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->url(), live);
    EXPECT_EQ(b->url(), transient);
    Error error;
    // A lookup that names the live tree does not fall back to the transient one.
    EXPECT_FALSE(cache().containerForUser(501, 4, "com.example.plugin", false, &error));
    EXPECT_EQ(error.code(), 21); // kQRVErrorNotFound
    EXPECT_TRUE(cache().containerForUser(501, 4, "com.example.plugin", true, nullptr));
    // Transient containers are never mapped in the sandbox.
    EXPECT_EQ(userStateMapping(501, 1, "com.example.plugin"), std::nullopt);

    // By UUID: the live one first, else the transient one, flagged as such.
    auto byUuid = cache().containerForUser(501, 2, "com.example.app", b->uuid().string());
    // The live record has the same identifier but another UUID, so it must be passed over in
    // favour of the transient one.
    ASSERT_EQ(byUuid, b);
    EXPECT_TRUE(byUuid->transient());
    EXPECT_FALSE(
        cache().containerForUser(501, 2, "com.example.app", a->uuid().string())->transient());
    // A known identifier is not enough when the UUID matches neither record.
    EXPECT_FALSE(
        cache().containerForUser(501, 2, "com.example.app", platform::Uuid::random().string()));
}

TEST_F(QRVContainerCacheTest, SandboxMappingFollowsTheClass) {
    // `sandboxUser` is the user the mapping is filed under, which is not always the container's
    // own: class 12 of user 499 is mapped for user 0 with item type 4. Classes 1 and 8 get no
    // mapping.
    struct Case {
        uint32_t userId;
        uint64_t containerClass;
        uint32_t sandboxUser;
        uint64_t itemType; // 0: nothing mapped
    } cases[] = {
        {33, 1, 0, 0},     {33, 8, 0, 0},    {501, 2, 501, 1}, {501, 9, 501, 1},
        {501, 11, 501, 1}, {501, 7, 501, 2}, {499, 12, 0, 4},  {499, 13, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "class " << c.containerClass);
        std::string identifier = "com.example.class" + std::to_string(c.containerClass);
        // The test makes no directory at this URL; the add and the mapping need only the path.
        FileURL url = FileURL::fileURLWithPath(at("/somewhere/") + identifier, true);
        auto record =
            std::make_shared<QRVMetadata>(c.userId, platform::Uuid::random(), c.containerClass,
                                          identifier, std::nullopt, FileURL(), std::nullopt);
        Error error;
        ASSERT_TRUE(cache().addContainerMetadata(record, c.userId, url, false, true, &error))
            << error.description();
        // The record was built with an empty URL, and adding it fills in the one passed along.
        EXPECT_EQ(record->url(), url);
        // Every item type is probed, so a mapping filed under a wrong type shows up as well. In
        // rows with item type 0 no probe matches, and all four must be unmapped.
        for (uint64_t type : {1, 2, 4, 8}) {
            auto mapped = userStateMapping(c.sandboxUser, type, identifier);
            EXPECT_EQ(mapped,
                      type == c.itemType ? std::optional<std::string>(url.path()) : std::nullopt)
                << "item type " << type;
        }
        ASSERT_TRUE(
            cache().removeContainerForUser(c.userId, c.containerClass, identifier, false, &error));
        EXPECT_EQ(userStateMapping(c.sandboxUser, c.itemType, identifier), std::nullopt);
    }
    // These classes lie just below and just above the range 1 to 13 that the table draws from.
    EXPECT_FALSE(cache().setSandboxContainerMappingForUser(501, "com.x", 0, FileURL()));
    EXPECT_FALSE(cache().setSandboxContainerMappingForUser(501, "com.x", 14, FileURL()));
}

TEST_F(QRVContainerCacheTest, AddingAndRemoving) {
    Error error;
    // Removing what was never cached succeeds, so callers need not look first.
    EXPECT_TRUE(cache().removeContainerForUser(501, 2, "com.never.cached", false, &error));
    auto bad = std::make_shared<QRVMetadata>(501, platform::Uuid::random(), 0, "com.x",
                                             std::nullopt, FileURL(), std::nullopt);
    EXPECT_FALSE(cache().addContainerMetadata(bad, 501, FileURL::fileURLWithPath("/x"), false, true,
                                              &error));
    EXPECT_EQ(error.localizedDescription(), "Invalid Metadata Content Class: 0");
    auto good = std::make_shared<QRVMetadata>(501, platform::Uuid::random(), 2, "com.x",
                                              std::nullopt, FileURL(), std::nullopt);
    // The refusal must not spoil the record: the same object is added again below, with a real
    // URL, and accepted.
    EXPECT_FALSE(cache().addContainerMetadata(good, 501, FileURL(), false, true, &error));
    EXPECT_EQ(error.localizedDescription(), "Invalid input: URL: (null)");

    // A failing sandbox does not fail the add.
    FileURL url = makeContainer(501, 2, "com.x");
    ASSERT_TRUE(platform::simkernel::armFault(platform::sandbox::kUserStateFault, EIO).ok());
    EXPECT_TRUE(cache().addContainerMetadata(good, 501, url, false, true, &error));
    // The added record wins over the one makeContainer wrote to disk, which has another UUID. The
    // directory is still needed, because a lookup checks that metadata exists at the record's URL.
    EXPECT_EQ(cache().containerForUser(501, 2, "com.x", false, nullptr), good);
}

TEST_F(QRVContainerCacheTest, RebuildSkipsWhatIsNoContainer) {
    // Two directories claim one identifier. Only one may be listed, and the test leaves open which
    // of them it is.
    FileURL kept = makeContainer(501, 2, "com.example.twice", false, "A");
    makeContainer(501, 2, "com.example.twice", false, "B");
    FileURL invalid = makeContainer(501, 2, "com.example.invalid");
    // Overwrites valid metadata with text that is no property list, so only the unreadable file
    // can be the reason for skipping this directory.
    ASSERT_TRUE(platform::writeFileAtomically(invalid.path() + "/" + kQRVMetadataFileName, "junk"));
    // A container of another class, put under this class root.
    FileURL plugin = QRVGlobalConfiguration::sharedInstance()
                         .containerDirectoryURLForUser(501, 2, false)
                         .URLByAppendingPathComponent("PLUGIN", true);
    fs::create_directories(plugin.path());
    // The record says class 4 while its directory lies under the root of class 2; this mismatch
    // must keep it out of the list.
    QRVMetadata pluginRecord(501, platform::Uuid::random(), 4, "com.example.plugin", std::nullopt,
                             plugin, std::nullopt);
    ASSERT_TRUE(platform::writePropertyListFile(plugin.path() + "/" + kQRVMetadataFileName,
                                                pluginRecord.metadataDictionary(),
                                                platform::PropertyListFormat::Binary));
    // A link to a real container elsewhere.
    FileURL elsewhere = makeContainer(501, 2, "com.example.linked", true);
    // The target is a complete container of the same user and class, so being a link is what sets
    // this entry apart.
    fs::create_directory_symlink(elsewhere.path(),
                                 kept.URLByDeletingLastPathComponent().path() + "/LINK");
    // The first sandbox call of the rebuild fails; the rebuild goes on.
    ASSERT_TRUE(platform::simkernel::armFault(platform::sandbox::kUserStateFault, EIO).ok());

    auto all = cache().allContainersForUser(501, 2, false, nullptr);
    ASSERT_TRUE(all);
    // The live root holds five entries: A, B, the junk one, PLUGIN and LINK. One record remains,
    // and the failed sandbox call does not cost it its place.
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front()->identifier(), "com.example.twice");
    EXPECT_EQ(cache().allContainerIdentifiersForUser(501, 2, false, nullptr)->size(), 1u);
}

TEST_F(QRVContainerCacheTest, ListingDropsContainersWithoutMetadataAndEmptyClassesAreEmpty) {
    FileURL gone = makeContainer(501, 7, "group.gone");
    makeContainer(501, 7, "group.here");
    // Loads both records first, so that the later drop comes from the listing's own look at the
    // disk and not from the initial read.
    ASSERT_EQ(cache().allContainersForUser(501, 7, false, nullptr)->size(), 2u);
    removeMetadata(gone);
    auto all = cache().allContainersForUser(501, 7, false, nullptr);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front()->identifier(), "group.here");
    EXPECT_EQ(cache().allContainerIdentifiersForUser(501, 7, false, nullptr),
              (std::vector<std::string>{"group.here"}));

    // Nothing was made for this class, yet the result is a list with no entries, not a failure.
    auto empty = cache().allContainersForUser(501, 10, false, nullptr);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(cache().allContainerIdentifiersForUser(501, 10, true, nullptr)->empty());
}

// Listing clients rely on the order by identifier (bytewise), whether an entry was read from
// disk or added later.
TEST_F(QRVContainerCacheTest, ListsAreInIdentifierOrder) {
    for (const char* identifier : {"com.b", "com.a.z", "Com.upper", "com.a", "com.a-b", "com.c"})
        makeContainer(501, 2, identifier);
    // Reads the six containers from disk, so that the two below can enter only through the add.
    ASSERT_TRUE(cache().containerForUser(501, 2, "com.b", false, nullptr));
    for (const char* identifier : {"com.aa", "com.0"}) {
        auto added = std::make_shared<QRVMetadata>(501, platform::Uuid::random(), 2, identifier,
                                                   std::nullopt, FileURL(), std::nullopt);
        ASSERT_TRUE(cache().addContainerMetadata(added, 501, makeContainer(501, 2, identifier),
                                                 false, true, nullptr));
    }
    // By byte value "C" comes before "c", and "0" before "a". After "com.a" the next byte decides:
    // "-" is 0x2D, "." is 0x2E and "a" is 0x61, hence com.a-b, com.a.z, com.aa.
    const std::vector<std::string> sorted{"Com.upper", "com.0",  "com.a", "com.a-b",
                                          "com.a.z",   "com.aa", "com.b", "com.c"};
    EXPECT_EQ(cache().allContainerIdentifiersForUser(501, 2, false, nullptr), sorted);
    auto all = cache().allContainersForUser(501, 2, false, nullptr);
    ASSERT_TRUE(all);
    std::vector<std::string> listed;
    for (const auto& record : *all)
        listed.push_back(record->identifier());
    EXPECT_EQ(listed, sorted);
}

TEST_F(QRVContainerCacheTest, SystemContainersLiveUnder499) {
    // The directory is named after the identifier instead of a UUID, which the fixed path checked
    // below depends on.
    FileURL url = makeContainer(499, 12, "com.velbin.geolocd", false, "com.velbin.geolocd");
    auto found = cache().containerForUser(499, 12, "com.velbin.geolocd", false, nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url().path(), at("/private/var/containers/Data/System/com.velbin.geolocd"));
    // The mapping is looked up for user 0, although the container belongs to 499.
    EXPECT_EQ(userStateMapping(0, 4, "com.velbin.geolocd"), url.path());
}

// Requests arrive on many threads; a new class is read once and every caller gets the same
// record.
TEST_F(QRVContainerCacheTest, ConcurrentFirstLookupsBuildTheClassOnce) {
    for (int i = 0; i < 20; ++i)
        makeContainer(501, 9, "com.example.service" + std::to_string(i));
    constexpr int kThreads = 8;
    // Sized before the threads start and never resized while they run. Each thread writes only its
    // own slot, so no lock is needed.
    std::vector<QRVContainerCache::ContainerRecord> seen(kThreads);
    std::vector<std::thread> threads;
    // `t` is captured by value, as the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            seen[t] = cache().containerForUser(501, 9, "com.example.service7", false, nullptr);
        });
    for (auto& thread : threads)
        thread.join();
    // If every lookup failed, eight null records would be equal and the loop below would pass.
    ASSERT_TRUE(seen[0]);
    // Pointer equality is the proof of a single build, since a second read would have made new
    // record objects.
    for (const auto& record : seen)
        EXPECT_EQ(record, seen[0]);
}
