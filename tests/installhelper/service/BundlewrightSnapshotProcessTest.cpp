// Watch-app snapshots through the running helper, as the mobile user, of apps installed in
// crated's app bundle containers.
#include "tests/installhelper/service/BundlewrightMobileFixture.h"

#include "installhelper/delta/HardlinkCopyHierarchy.h"

namespace bundlewrighttest {
namespace {

using platform::Array;
using platform::Dictionary;

// Apps are built in an incoming directory, installed through world and then snapshotted through
// ask, which is the request under test. A snapshot has the watch app below "Payload" and, as a
// placeholder, a companion directory with a few files of the carrying app. The expected contents
// are derived from what installCarrier puts into the bundles, so a change there affects several
// tests.
class BundlewrightSnapshotProcessTest : public BundlewrightMobileFixture {
protected:
    static constexpr const char* kCarrier = "com.example.carrier";
    static constexpr const char* kWatch = "com.example.carrier.watchkitapp";
    static constexpr const char* kCompanion = "com.velbin.berthkit.companion_placeholder";

    void SetUp() override {
        BundlewrightMobileFixture::SetUp();
        // A skip in the base class returns only from the base class's SetUp, so it has to be
        // checked again before the device is used.
        if (IsSkipped())
            return;
        mobileDirectory(host("/private/var/mobile/Snapshots"));
    }
    std::string incoming(const std::string& name) const { return host("/private/var/tmp/in/" + name); }
    static void bundle(const std::string& path, Dictionary info) {
        // emplace adds the executable's name only when the caller has not given one.
        info.emplace("BQBundleExecutable", "Exec");
        writePlist(path + "/Info.plist", info);
        write(path + "/Exec");
    }
    static Dictionary watchInfo(const std::string& identifier, const Dictionary& extra = {}) {
        Dictionary info{{"BQBundleIdentifier", identifier}, {"DQDialkitApp", true}, {"WUDeviceFamily", Array{4}}};
        // Assignment lets an extra key replace a default, such as another device family.
        for (const auto& [key, value] : extra)
            info[key] = value;
        return info;
    }
    // The carrying app: icons, two localisations and a second-generation watch app with icons
    // of its own. Installed in crated; the container's path.
    std::string installCarrier(const Dictionary& watchExtra, const Dictionary& appExtra = {}) {
        const std::string app = incoming("Carrier.app");
        Dictionary info{{"BQBundleIdentifier", kCarrier}, {"BQBundleVersion", "1"}};
        for (const auto& [key, value] : appExtra)
            info[key] = value;
        bundle(app, info);
        write(app + "/AppIcon", "icon");
        write(app + "/AppIcon@2x.png", "icon2");
        write(app + "/en.lproj/InfoPlist.strings", "\"BQBundleDisplayName\" = \"Carrier\";");
        // This localisation has no InfoPlist.strings, so a placeholder has nothing to take from
        // it.
        write(app + "/fr.lproj/Main.strings", "fr");
        bundle(app + "/Watch/W.app", watchInfo(kWatch, watchExtra));
        write(app + "/Watch/W.app/WatchIcon.png", "w1");
        write(app + "/Watch/W.app/WatchIcon@3x.png", "w3");
        return install(kCarrier, app);
    }
    std::string install(const std::string& identifier, const std::string& app) {
        Dictionary installed = world({"install", identifier, app});
        // ASSERT macros work only in functions that return void, so a failed installation is
        // recorded here and the caller goes on.
        EXPECT_EQ(installed.count("path"), 1u) << platform::Value(installed).description() << device.logs();
        return text(installed, "path");
    }
    Dictionary snapshot(const std::string& identifier, const std::string& destination, bool onlyV1,
                        bool placeholder) {
        // The flags travel as the strings "1" and "0", with the version limit before the
        // placeholder flag.
        return ask(kAllowed, {"snapshot", identifier, destination, onlyV1 ? "1" : "0", placeholder ? "1" : "0"});
    }
    std::string destination(const std::string& name) const { return host("/private/var/mobile/Snapshots/" + name); }
    // What a directory's files take on disk, each inode once.
    static uint64_t filesUsage(const std::string& directory) {
        uint64_t total = 0;
        // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks
        // add 4096 bytes. The directory's own blocks are not included.
        for (const auto& entry : fs::directory_iterator(directory))
            total += uint64_t(statOf(entry.path()).st_blocks) * 512;
        return total;
    }
    static uint64_t resultBytes(const Dictionary& reply) {
        const Dictionary* result = platform::get<Dictionary>(reply, "result");
        // A reply without a result gives 0, which cannot equal the count of a real copy.
        return result ? platform::getOr<uint64_t>(*result, "DiskUsageBytes", 0) : 0;
    }
};

TEST_F(BundlewrightSnapshotProcessTest, AnExistingDestinationIsRefusedBeforeAnythingIsRead) {
    const std::string d = destination("Taken");
    mobileDirectory(d);
    write(d + "/mine", "kept");
    // No such app: the destination is refused before the app is looked for.
    Dictionary reply = snapshot("com.example.none", d, false, true);
    EXPECT_EQ(errorCode(reply), 84) << helperLog();
    EXPECT_EQ(errorText(reply, "description"), "Clone destination " + d + " already exists.");
    EXPECT_EQ(reply.count("result"), 0u);
    // The refused request must neither add to the directory nor clear it.
    EXPECT_EQ(names(d), std::vector<std::string>{"mine"});
    // A link planted in its place counts as taken, and is not followed.
    const std::string link = destination("Link");
    ASSERT_EQ(::symlink(host("/private/var/root").c_str(), link.c_str()), 0);
    EXPECT_EQ(errorCode(snapshot("com.example.none", link, false, true)), 84);
}

TEST_F(BundlewrightSnapshotProcessTest, WithoutAWatchAppOfTheAllowedVersionNothingIsCreated) {
    const std::string plain = incoming("Plain.app");
    bundle(plain, {{"BQBundleIdentifier", "com.example.plain"}});
    install("com.example.plain", plain);
    // The app exists but has no watch app inside, which is a different error from an app that is
    // not installed: 85 here and 21 below.
    Dictionary none = snapshot("com.example.plain", destination("None"), false, true);
    EXPECT_EQ(errorCode(none), 85) << helperLog();
    EXPECT_FALSE(exists(destination("None")));

    installCarrier({});
    // Only a second-generation watch app: not taken when only the first may be.
    Dictionary v1 = snapshot(kCarrier, destination("V1"), true, true);
    EXPECT_EQ(errorCode(v1), 85) << helperLog();
    EXPECT_FALSE(exists(destination("V1")));
    EXPECT_EQ(errorCode(snapshot("com.example.none", destination("Gone"), false, true)), 21);
    EXPECT_FALSE(exists(destination("Gone")));
}

TEST_F(BundlewrightSnapshotProcessTest, APlaceholderSnapshotHasTheLayoutKeysAndIcons) {
    // The app's icon list mixes one usable name with two that contain slashes and a number. The
    // bad entries must be passed over without failing the snapshot.
    const std::string container = installCarrier(
        {{"BQBundleDisplayName", "Wrist"},
         {"BQBundleVersion", "7"},
         {"BQBundleShortVersionString", "7.1"},
         {"BQBundleIcons", Dictionary{{"BQBundlePrimaryIcon", Dictionary{{"BQBundleIconFiles", Array{"WatchIcon"}}}}}}},
        {{"BQBundleIconFiles", Array{"AppIcon", "../../escaped", "a/b", 7}}});
    // The container gets store metadata so that its absence from the placeholder below means
    // something.
    write(container + "/CantrelMetadata.plist", "<plist/>");
    const std::string d = destination("Placeholder");
    Dictionary reply = snapshot(kCarrier, d, false, true);
    ASSERT_EQ(errorCode(reply), 0) << errorText(reply, "description") << helperLog();

    const std::string w = d + "/Payload/W.app";
    const std::string companion = d + "/" + kCompanion;
    // These directories are made for the snapshot with a fixed mode and class 4, and they belong
    // to the mobile user because the work runs as that user.
    for (const std::string& directory : {d, d + "/Payload", w, companion}) {
        SCOPED_TRACE(directory);
        EXPECT_EQ(statOf(directory).st_mode & 07777, 0755u);
        EXPECT_EQ(statOf(directory).st_uid, kMobile);
        EXPECT_EQ(protectionClass(directory), 4);
    }
    EXPECT_EQ(statOf(companion + "/en.lproj").st_mode & 07777, 0755u);
    // The localisation directory has the same mode but is not given a class.
    EXPECT_EQ(protectionClass(companion + "/en.lproj"), -1);
    EXPECT_EQ(names(d), (std::vector<std::string>{"Payload", kCompanion})) << "no store metadata";
    // The carrying app's executable, its "fr.lproj" and its "Watch" directory are all left out of
    // the companion.
    EXPECT_EQ(names(companion), (std::vector<std::string>{"AppIcon", "AppIcon@2x.png", "Info.plist", "en.lproj"}));
    EXPECT_EQ(names(companion + "/en.lproj"), std::vector<std::string>{"InfoPlist.strings"});
    EXPECT_EQ(read(companion + "/Info.plist"), read(container + "/Carrier.app/Info.plist")) << "a byte copy";
    // The icon name "WatchIcon" brings both files that begin with it. The executable is not
    // copied, although the new Info.plist names one.
    EXPECT_EQ(names(w), (std::vector<std::string>{"Info.plist", "WatchIcon.png", "WatchIcon@3x.png"}));

    auto info = readPlist(w + "/Info.plist");
    ASSERT_TRUE(info && info->isDictionary());
    // The Info.plist is compared as a whole because it is put together from chosen keys: the
    // executable's name is replaced, and WUDeviceFamily, which the installed watch app has, does
    // not appear.
    const Dictionary expected{
        {"BQBundleIdentifier", kWatch},
        {"BQBundleExecutable", "Placeholder"},
        {"BQBundleDisplayName", "Wrist"},
        {"BQBundleVersion", "7"},
        {"BQBundleShortVersionString", "7.1"},
        {"DQDialkitApp", true},
        {"BQBundleIcons", Dictionary{{"BQBundlePrimaryIcon", Dictionary{{"BQBundleIconFiles", Array{"WatchIcon"}}}}}}};
    EXPECT_EQ(info->asDictionary(), expected);

    // The usage covers the watch app's directory alone. The companion's icons and strings are not
    // added to it.
    const Dictionary result{{"DiskUsageBytes", filesUsage(w)}, {"BQBundleIdentifier", kWatch}};
    EXPECT_EQ(platform::Value(reply.at("result")), platform::Value(result));
    // Icon names that are no plain file names are skipped, and nothing lands outside.
    const std::string log = helperLog();
    EXPECT_NE(log.find("Skipping icon name that is not a plain file name: ../../escaped"), std::string::npos) << log;
    EXPECT_NE(log.find("Skipping icon name that is not a plain file name: a/b"), std::string::npos);
    // Seen from the snapshot's own directory, "../../escaped" leads to this path. Seen from
    // "Payload/W.app", it leads to the one checked next.
    EXPECT_FALSE(exists(host("/private/var/mobile/escaped")));
    EXPECT_FALSE(exists(d + "/escaped"));
    EXPECT_NE(log.find("Snapshot requested for com.example.carrier to " + d + ". V1: 0, placeholder: 1"),
              std::string::npos);
}

TEST_F(BundlewrightSnapshotProcessTest, AWatchAppWithoutIconKeysGetsAnEmptyIconList) {
    installCarrier({});
    const std::string d = destination("NoIcons");
    ASSERT_EQ(errorCode(snapshot(kCarrier, d, false, true)), 0) << helperLog();
    EXPECT_EQ(names(d + "/Payload/W.app"), std::vector<std::string>{"Info.plist"});
    auto info = readPlist(d + "/Payload/W.app/Info.plist");
    ASSERT_TRUE(info && info->isDictionary());
    // The icon key is present with an empty array, unlike the other keys, which are dropped when
    // the watch app has no value for them.
    EXPECT_EQ(platform::Value(info->asDictionary().at("BQBundleIcons")),
              platform::Value(Dictionary{{"BQBundlePrimaryIcon", Dictionary{{"BQBundleIconFiles", Array{}}}}}));
    EXPECT_EQ(info->asDictionary().count("BQBundleDisplayName"), 0u) << "keys without a value are left out";
}

TEST_F(BundlewrightSnapshotProcessTest, AFullSnapshotClonesTheWatchAppAndCopiesStoreMetadata) {
    const std::string container = installCarrier({});
    const std::string source = container + "/Carrier.app/Watch/W.app";
    // The mobile user may link only files it could write; the others are copied.
    ASSERT_EQ(::chmod((source + "/Exec").c_str(), 0666), 0);
    const std::string d = destination("Full");
    Dictionary without = snapshot(kCarrier, d, false, false);
    ASSERT_EQ(errorCode(without), 0) << helperLog();
    EXPECT_FALSE(exists(d + "/CantrelMetadata.plist")) << "the container has none";
    // Equal inode numbers show that the executable was hard linked and not copied.
    EXPECT_EQ(statOf(d + "/Payload/W.app/Exec").st_ino, statOf(source + "/Exec").st_ino);
    EXPECT_EQ(names(d + "/Payload/W.app"), names(source));
    EXPECT_EQ(read(d + "/Payload/W.app/Info.plist"), read(source + "/Info.plist"));
    // The byte count is the copy's own.
    const std::string scratch = device.scratch("count");
    uint64_t copied = 0;
    // The same copy routine is run on the same source into a scratch directory, and its count
    // becomes the expected figure, so no size is written into the test.
    ASSERT_TRUE(installhelper::hardlink_copy_hierarchy(source.c_str(), scratch.c_str(), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, &copied));
    EXPECT_EQ(resultBytes(without), copied);

    // The metadata is added after the first snapshot. The second needs a new destination because
    // an existing one is refused with 84.
    write(container + "/CantrelMetadata.plist", "store");
    const std::string again = destination("FullAgain");
    ASSERT_EQ(errorCode(snapshot(kCarrier, again, false, false)), 0) << helperLog();
    EXPECT_EQ(read(again + "/CantrelMetadata.plist"), "store");
}

// The destination's parent is the mobile user's and can be made a link to a directory only
// the superuser may write: the snapshot runs as the mobile user and writes nothing there.
TEST_F(BundlewrightSnapshotProcessTest, ALinkPlantedAboveTheDestinationLeadsNowhere) {
    installCarrier({});
    const std::string vault = host("/private/var/root/vault");
    fs::create_directories(vault);
    // Mode 0755 lets the mobile user enter and read the vault itself but not write to it.
    ASSERT_EQ(::chmod(vault.c_str(), 0755), 0);
    const std::string planted = host("/private/var/mobile/Snapshots/Planted");
    ASSERT_EQ(::symlink(vault.c_str(), planted.c_str()), 0);
    ::lchown(planted.c_str(), kMobile, kMobile);
    // "D" does not exist in the vault, so the check for a taken destination is not what stops this
    // request.
    Dictionary reply = snapshot(kCarrier, planted + "/D", false, true);
    // Only failure is required here, not a particular code. The empty vault is what matters.
    EXPECT_NE(errorCode(reply), 0);
    EXPECT_TRUE(names(vault).empty());
}

} // namespace
} // namespace bundlewrighttest
