// The daily maintenance of the device shared library on a restored device, asked for by a
// client or run by svcmgr firing the definition's activity: orphans, the artwork clean-up and
// the ASTC conversion with its deferral.
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3Artwork.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/prefs/Preferences.h"
#include "platform/svcmgr/Activity.h"
#include "platform/svcmgr/Protocol.h"
#include "songlibrary/Daemon/maintenance/SVDArtworkConversionPass.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/WaitUntil.h"

#include <fstream>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
using platform::Value;
namespace fs = std::filesystem;
namespace medialib = platform::medialib;
namespace svcmgr = platform::svcmgr;

constexpr const char* kActivity = songvaultd::kSVDMaintenanceActivityName;
constexpr const char* kProperty = songvaultd::kSVDArtworkShouldConvertToASTCProperty;

bool isAstc(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    // A missing file or one shorter than four bytes gives false through gcount. The length is
    // passed for both strings, so the comparison is of exactly four bytes.
    return in.gcount() == 4 && std::string(magic, 4) == std::string("\x13\xab\xa1\x5c", 4);
}

// Track 7 is an orphan, track 8 was bought on the device; the artwork folder holds images
// the library knows (of track 8) and a stray file it does not.
class SongvaultdMaintenanceProcessTest : public SongvaultdProcessFixture {
protected:
    SongvaultdMaintenanceProcessTest()
        : SongvaultdProcessFixture(testsupport::DeviceOptions{
              .timeScale = testsupport::kTestTimeScale, .restored = true}) {}

    void SetUp() override {
        SongvaultdProcessFixture::SetUp();
        ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
        // The two rows differ in is_ota_purchased alone, besides ID and title, so that flag is
        // what must save track 8 when the orphans are removed.
        ASSERT_EQ(exec(kLibrary, "INSERT INTO item (item_pid, title, base_location_id) VALUES "
                                 "(7, 'orphan', 0);"
                                 "INSERT INTO item (item_pid, title, base_location_id, "
                                 "is_ota_purchased) VALUES (8, 'bought', 0, 1);"),
                  "");
        library_ = medialib::SV3Tunestack::initWithPath(host(kLibrary));
        artwork_ = medialib::SV3ArtworkDirectory(*library_);
        fs::create_directories(artwork_);
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before any maintenance runs.
        std::ofstream(artwork_ + "/stray") << "nobody's";
        platform::prefs::setAppValue(songvaultd::kSVDEnableASTCEncodingKey, Value(true),
                                     songvaultd::kSVDMusicPlayerPreferencesDomain);
        // The daemon is another process, so the setting is synchronized here rather than left in
        // this process alone.
        platform::prefs::appSynchronize(songvaultd::kSVDMusicPlayerPreferencesDomain);
        // A finished conversion removes this property and a deferred one keeps it, which is what
        // propertyKept() tells apart; it must therefore be present before each test.
        ASSERT_TRUE(library_->setValueForDatabaseProperty(Value(int64_t(1)), kProperty));
    }

    // An original of track 8 under its token's path: a JPEG, or bytes no converter reads.
    std::string addArtwork(const std::string& token, bool readable) {
        // The source lies in the scratch folder, outside the artwork folder, so only the imported
        // copy is there for the clean-up and the conversion to meet.
        const std::string source = device.scratch(token + ".src");
        if (readable)
            testsupport::ImageFixtures::writeJpeg(source, 16, 16, 1);
        else
            std::ofstream(source) << "not an image";
        // The token is recorded for track 8 in the database before the file is imported, so the
        // image is one the library knows, unlike the stray file.
        EXPECT_TRUE(
            library_->performDatabaseTransactionWithBlock([&](medialib::SV3DatabaseConnection& c) {
                return medialib::SV3Artwork::importArtworkToken(8, 0, token, 1, 100, c);
            }));
        EXPECT_TRUE(medialib::SV3Artwork::importOriginalArtworkFromFile(*library_, source, token, 1,
                                                                        100, 8));
        const std::string path = artwork_ + "/" + medialib::SV3ArtworkRelativePathFromToken(token);
        // The file must exist at the start; otherwise a later false from isAstc() could mean a
        // missing image instead of an unconverted one.
        EXPECT_TRUE(fs::exists(path)) << path;
        return path;
    }
    std::string listPath() const {
        return medialib::SV3Tunestack::pathForResourceFileOrFolder(
            medialib::SV3ResourceFailedArtworkConversions);
    }
    // A missing or unreadable file and one that holds no array all give an empty list, so tests
    // that expect the file to be gone ask for its existence instead. An entry that is not a string
    // becomes "?" and keeps its place in the count.
    Lines list() const {
        Lines urls;
        auto plist = platform::readPropertyListFile(listPath());
        if (plist.ok() && plist->isArray())
            for (const auto& url : plist->asArray())
                urls.push_back(url.isString() ? url.asString() : "?");
        return urls;
    }
    // The pass's own function writes the URL, so entries of the list can be compared with it as
    // plain strings.
    static std::string url(const std::string& path) {
        return songvaultd::SVDArtworkConversionPass::urlStringForImage(path);
    }
    // The states recorded for the maintenance activity, oldest to newest as the tests read them.
    // If the control connection or the listing fails the result is empty, so callers that poll
    // check for that before they look at back().
    std::vector<int64_t> history() {
        std::vector<int64_t> states;
        auto control = device.control();
        auto activities = control ? control->listActivities()
                                  : platform::Result<platform::Array>(platform::Error("none", 1));
        if (!activities)
            return states;
        for (const auto& entry : *activities) {
            if (!entry.isDictionary() ||
                platform::getOr<std::string>(entry.asDictionary(),
                                             svcmgr::protocol::kActivityNameKey, "") != kActivity)
                continue;
            if (auto* seen = platform::get<platform::Array>(entry.asDictionary(),
                                                            svcmgr::protocol::kActivityHistoryKey))
                for (const auto& state : *seen)
                    states.push_back(state.asInt());
        }
        return states;
    }
    bool propertyKept() { return !library_->valueForDatabaseProperty(kProperty).isNull(); }
    // Returns the number of occurrences and not just whether there is one, because the tests also
    // require that a message came exactly once or not at all.
    size_t logged(const std::string& text) const {
        const std::string log = daemonLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    std::shared_ptr<medialib::SV3Tunestack> library_;
    std::string artwork_;
};

TEST_F(SongvaultdMaintenanceProcessTest, ARequestRemovesOrphansCleansUpAndConverts) {
    const std::string a = addArtwork("a", true);
    const std::string b = addArtwork("b", true);
    const std::string bad = addArtwork("bad", false);
    // The files are checked straight after this answer with no polling, so the work must be done
    // by the time the client is told ok. The unreadable image does not turn the answer into an
    // error.
    EXPECT_EQ(steps(kAllowed, {"maintain", kLibrary}), Lines{"maintain ok"});
    // Asking for both IDs shows in one query that the orphan went and the bought track stayed.
    EXPECT_EQ(column(kLibrary, "SELECT item_pid FROM item WHERE item_pid IN (7, 8)"), Lines{"8"});
    EXPECT_FALSE(fs::exists(artwork_ + "/stray"));
    EXPECT_TRUE(isAstc(a));
    EXPECT_TRUE(isAstc(b));
    EXPECT_FALSE(isAstc(bad));
    // Only unreadable images failed: the conversion is over.
    EXPECT_FALSE(propertyKept());
    EXPECT_FALSE(fs::exists(listPath()));
    EXPECT_EQ(logged("Error JTRArtworkServiceErrorDomain"), 0u);
}

// Asked to defer after the fifth conversion, the run stops there and keeps what failed before
// the list it found; fired again without deferral, it skips the listed images and completes.
TEST_F(SongvaultdMaintenanceProcessTest, TheActivityDefersAfterFiveConversionsAndThenCompletes) {
    std::vector<std::string> images;
    std::vector<std::string> unreadable;
    // Four readable and three unreadable images make seven, so a stop after five leaves two
    // untouched in whatever order they are visited. Of those five, at least one is unreadable (5 -
    // 4) and at least two are readable (5 - 3).
    for (int i = 0; i < 4; ++i)
        images.push_back(addArtwork("image" + std::to_string(i), true));
    for (int i = 0; i < 3; ++i)
        unreadable.push_back(addArtwork("bad" + std::to_string(i), false));
    // This URL belongs to no image in the folder. It stands for a failure of an earlier run, which
    // the deferred run must carry over behind its own.
    const std::string old = url(artwork_ + "/gone/earlier.jpg");
    fs::create_directories(fs::path(listPath()).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(listPath(), Value(platform::Array{Value(old)}),
                                                platform::PropertyListFormat::Xml, 0644)
                    .ok());
    auto control = device.control();
    ASSERT_TRUE(control.ok());
    // The deferral has to be in place before the activity is fired, as the run could otherwise
    // finish without seeing it.
    ASSERT_TRUE(control->scriptShouldDefer(kActivity, true).ok());
    ASSERT_TRUE(control->fire(kActivity, songvaultd::kSVDServiceLabel).ok());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return logged("[MaintenanceTasksOperation] All maintenance completed.") == 1;
    })) << daemonLog();
    // The log line and the activity's state come from different processes, so the state is awaited
    // on its own.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto states = history();
        return !states.empty() && states.back() == int64_t(svcmgr::ActivityState::Defer);
    })) << daemonLog();
    // Having deferred, the activity cannot be marked done as well; the daemon logs that refusal
    // once.
    EXPECT_EQ(logged("[MaintenanceTasksOperation] Failed to set state of maintenance activity to "
                     "DONE."),
              1u);
    size_t converted = 0;
    for (const auto& image : images)
        converted += isAstc(image) ? 1 : 0;
    const Lines kept = list();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), old);
    // The list holds the new failures and the one old entry, which is taken off. With three images
    // converted and two failed, the list has three entries and 3 + 3 - 1 is 5.
    EXPECT_EQ(converted + kept.size() - 1, 5u) << daemonLog();
    // The bound leaves out the last entry, the old one checked above. The others must each be one
    // of this test's unreadable images.
    for (size_t i = 0; i + 1 < kept.size(); ++i)
        EXPECT_NE(std::find_if(unreadable.begin(), unreadable.end(),
                               [&](const std::string& p) { return url(p) == kept[i]; }),
                  unreadable.end())
            << kept[i];
    EXPECT_TRUE(propertyKept());

    ASSERT_TRUE(control->scriptShouldDefer(kActivity, false).ok());
    ASSERT_TRUE(control->fire(kActivity, songvaultd::kSVDServiceLabel).ok());
    // The last state was Defer after the first run, so a Done at the end can only come from the
    // second.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto states = history();
        return !states.empty() && states.back() == int64_t(svcmgr::ActivityState::Done);
    })) << daemonLog();
    for (const auto& image : images)
        EXPECT_TRUE(isAstc(image)) << image;
    EXPECT_FALSE(propertyKept());
    // Once the conversion is complete the list has no further use and is removed, together with
    // the property.
    EXPECT_FALSE(fs::exists(listPath()));
    // Each failure the first run listed must be skipped at least once; the old entry has no image
    // to be skipped and is taken off. A list of three thus asks for at least two such lines.
    EXPECT_GE(logged("is in known list of paths that could not be converted to ASTC .. skipping."),
              kept.size() - 1);
}

// svcmgr knows the activity by the definition, with its criteria, before the daemon runs.
TEST_F(SongvaultdMaintenanceProcessTest, TheActivityIsScheduledDailyWhileTheScreenSleeps) {
    auto control = device.control();
    ASSERT_TRUE(control.ok());
    auto activities = control->listActivities();
    ASSERT_TRUE(activities.ok());
    // This will point into the activities result, which has to stay alive as long as the pointer
    // is used; the loop takes its entries by reference for the same reason.
    const platform::Dictionary* criteria = nullptr;
    for (const auto& entry : *activities)
        if (entry.isDictionary() &&
            platform::getOr<std::string>(entry.asDictionary(), svcmgr::protocol::kActivityNameKey,
                                         "") == kActivity)
            criteria = platform::get<platform::Dictionary>(entry.asDictionary(),
                                                           svcmgr::protocol::kActivityCriteriaKey);
    ASSERT_TRUE(criteria);
    // The whole dictionary is compared, so an added criterion fails the test as much as a missing
    // one. The interval of 86400 seconds is 24 hours.
    EXPECT_EQ(Value(*criteria), Value(platform::Dictionary{{"Priority", "Maintenance"},
                                                           {"Repeating", true},
                                                           {"Interval", int64_t(86400)},
                                                           {"RequireScreenSleep", true}}));
}

// What the restore leaves for svcmgr: the daemon's definition with the activity and the purge
// service.
TEST(SongvaultdRestoredDefinitionTest, TheRestoreInstallsTheActivityAndThePurgeService) {
    // This test needs no fixture, because it only reads what the restore wrote to the device's
    // folder and sends the daemon no request.
    testsupport::Device device{{.restored = true}};
    auto installed = platform::readPropertyListFile(
        device.hostPath(std::string(svcmgr::protocol::kDefinitionsDevicePath) + "/" +
                        songvaultd::kSVDServiceLabel + ".plist"));
    ASSERT_TRUE(installed.ok() && installed->isDictionary());
    const auto* activities =
        platform::get<platform::Dictionary>(installed->asDictionary(), "Activities");
    const auto* services =
        platform::get<platform::Dictionary>(installed->asDictionary(), "Services");
    // Either pointer is null if its key is absent or holds something other than a dictionary, so
    // both are checked before use.
    ASSERT_TRUE(activities && services);
    EXPECT_EQ(activities->count(kActivity), 1u);
    // The services are compared as a whole: a third service in the definition would fail here,
    // while further activities would not.
    EXPECT_EQ(Value(*services),
              Value(platform::Dictionary{{songvaultd::kSVSongvaultServiceName, true},
                                         {songvaultd::kSVDHoardpurgeServiceName, true}}));
}

} // namespace
} // namespace svdtest
