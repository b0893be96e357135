// The old built-in apps' data directories migrated into their data containers through the
// running helper, as the mobile user.
#include "platform/foundation/AtomicFile.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/TrustStore.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/users/ThreadCredentials.h"
#include "tests/installhelper/service/BundlewrightMobileFixture.h"
#include "tests/support/WaitUntil.h"
#include "tools/xosign/Signer.h"
#include "tools/xosign/XOBuilder.h"

#include <chrono>

namespace bundlewrighttest {
namespace {

using namespace std::chrono_literals;
using platform::Dictionary;

// The tests build a signed built-in app and old containers that point to it, send one migration
// request and compare the old container, the new data container and the helper's log. A problem
// with a single old container is mostly visible only in the log and in what is left on disk, since
// the reply stays empty. Errors in the reply are kept for failures that end the whole request.
class BundlewrightSystemAppMigrationProcessTest : public BundlewrightMobileFixture {
protected:
    static constexpr const char* kSystem = "com.example.sys";
    static constexpr const char* kAttribute = "user.com.velbin.stowd.container_bundle_id";

    void SetUp() override {
        BundlewrightMobileFixture::SetUp();
        // A fatal failure in the base class's SetUp does not stop this function by itself, so both
        // outcomes are checked before the device root is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The bundles that systemApp signs have to validate in the helper, so the root certificate
        // goes into the device before any request is made.
        ASSERT_TRUE(platform::jqv::installPlatformRootCertificate(
            device.root(), std::string(JQV_TEST_CERTS) + "/root.der"));
    }
    std::string applications() const { return host("/private/var/mobile/Applications"); }
    // The built-in app in "/Applications", signed unless asked not to, asking for class 4.
    std::string systemApp(bool signedApp = true) {
        const std::string app = host("/Applications/Sys.app");
        writePlist(app + "/Info.plist",
                   Dictionary{{"BQBundleIdentifier", kSystem}, {"BQBundleExecutable", "Exec"}});
        // This first executable is not a signed binary. It stays in place when an unsigned app is
        // asked for and is overwritten below otherwise.
        write(app + "/Exec");
        if (!signedApp)
            return app;
        // The executable is built and written before signing, because a change to the bundle
        // afterwards would no longer match its signature.
        platform::Data exe = xosign::buildXO({xosign::SliceLayout{}});
        EXPECT_TRUE(platform::writeFileAtomically(
            app + "/Exec", std::string_view(reinterpret_cast<const char*>(exe.data()), exe.size()),
            0755));
        xosign::SignParams params;
        params.signingId = kSystem;
        // The entitlement is the source of the class that a new data container should get.
        // recordedClass is expected to reach 4 for it.
        params.entitlements =
            Dictionary{{"com.velbin.developer.default-data-protection", "JXFileProtectionNone"}};
        auto status = xosign::signBundle(app, params);
        EXPECT_TRUE(status) << status.error().description();
        return app;
    }
    // An old container: the app's link and the attribute's bytes (none: no attribute), with
    // the given files; all the mobile user's.
    std::string oldContainer(const std::string& name, const std::optional<std::string>& attribute,
                             const std::vector<std::string>& files,
                             const std::string& app = "Sys.app") {
        const std::string c = applications() + "/" + name;
        mobileDirectory(c);
        // The app argument changes only the link's name. The target is the same built-in app in
        // each case, so "Z.app" still leads to "Sys.app".
        EXPECT_EQ(::symlink(host("/Applications/Sys.app").c_str(), (c + "/" + app).c_str()), 0);
        if (attribute) {
            // The size is passed explicitly, so a terminating zero byte in the string is stored as
            // part of the value.
            EXPECT_EQ(::setxattr(c.c_str(), kAttribute, attribute->data(), attribute->size(), 0),
                      0);
        }
        // The text differs from the bare path by the word "old", which tells a migrated file from
        // one that was already in the data container.
        for (const std::string& file : files)
            write(c + "/" + file, "old " + file);
        giveToMobile(c);
        return c;
    }
    static std::string terminated(const std::string& identifier) {
        // The attribute is stored with its terminating zero. For "com.example.sys" that makes 15
        // characters and one more byte, 16 in all.
        return identifier + std::string(1, '\0');
    }
    // The class crated recorded for the app's data container once it set it; -1 for none.
    int64_t recordedClass() {
        // A missing container and a missing info dictionary both end in -1, so callers can poll
        // this before the class has been set.
        const Dictionary container = world({"data", "2", kSystem});
        const Dictionary* info = platform::get<Dictionary>(container, "info");
        return info ? platform::getOr<int64_t>(*info, "com.velbin.Berthkit.ContentProtectionClass",
                                               -1)
                    : -1;
    }
    Dictionary migrate() { return ask(kAllowed, {"system-migrate"}); }
    std::string dataContainer() { return text(world({"data", "2", kSystem}), "path"); }
};

TEST_F(BundlewrightSystemAppMigrationProcessTest, WithoutOldContainersNothingIsTouched) {
    Dictionary reply = migrate();
    // An empty dictionary is the reply to a successful request, so the comparison also rules out
    // an error.
    EXPECT_EQ(reply, Dictionary{}) << helperLog();
    // The migration must not create the directory it looks for.
    EXPECT_FALSE(exists(applications()));
    const std::string log = helperLog();
    EXPECT_NE(log.find("Migrating system app data containers"), std::string::npos) << log;
    EXPECT_NE(log.find("Migration complete"), std::string::npos);
}

TEST_F(BundlewrightSystemAppMigrationProcessTest,
       OnlyBuiltInAppsAreMigratedAndUnresolvableOnesDeleted) {
    systemApp();
    mobileDirectory(applications());
    write(applications() + "/stray", "file");
    // This container holds a real directory "Real.app" instead of a link to a built-in app. It
    // carries a valid attribute as well, so the attribute cannot be the reason it is skipped.
    const std::string ordinary = applications() + "/Ordinary";
    write(ordinary + "/Real.app/Info.plist");
    write(ordinary + "/Documents/mine.txt", "mine");
    // The length 16 includes the literal's terminating zero, as terminated would add it.
    ASSERT_EQ(::setxattr(ordinary.c_str(), kAttribute, "com.example.sys", 16, 0), 0);
    giveToMobile(ordinary);
    // A VPN plug-in listed before the app link.
    const std::string vpn =
        oldContainer("Vpn", terminated(kSystem), {"Documents/vpn.txt"}, "Z.app");
    std::string plugin = "A.vpnplugin";
    fs::create_directories(vpn + "/" + plugin);
    // As long as the app link is listed first, the plug-in is created again under a new name:
    // "A.vpnplugin", then "P0.vpnplugin", "P1.vpnplugin" and so on, for at most 40 attempts.
    for (int i = 0; fs::directory_iterator(vpn)->path().extension() != ".vpnplugin" && i < 40;
         ++i) {
        fs::remove(vpn + "/" + plugin);
        plugin = "P" + std::to_string(i) + ".vpnplugin";
        fs::create_directories(vpn + "/" + plugin);
    }
    // If the plug-in is not listed first, the order under test does not exist, so the test stops.
    ASSERT_EQ(fs::directory_iterator(vpn)->path().filename(), plugin);
    // The attribute missing, naming no built-in app, no UTF-8, too long, or unterminated.
    const std::vector<std::string> doomed{
        oldContainer("NoAttribute", std::nullopt, {"Documents/a"}),
        oldContainer("Unknown", terminated("com.example.unknown"), {"Documents/a"}),
        oldContainer("NotUTF8", std::string("\xff\xfe\xc0\xaf", 4) + '\0', {"Documents/a"}),
        oldContainer("TooLong", terminated(std::string(1100, 'x')), {"Documents/a"}),
        oldContainer("Unterminated", std::string(kSystem), {"Documents/a"})};
    // A linked old container leads to the superuser's directory: it is not listed.
    const std::string vault = host("/private/var/root/vault");
    write(vault + "/Sys.app", "not an app");
    ASSERT_EQ(::symlink(vault.c_str(), (applications() + "/Linked").c_str()), 0);

    Dictionary reply = migrate();
    EXPECT_EQ(reply, Dictionary{}) << helperLog();
    EXPECT_EQ(read(applications() + "/stray"), "file");
    EXPECT_EQ(read(ordinary + "/Documents/mine.txt"), "mine");
    EXPECT_TRUE(exists(ordinary + "/Real.app/Info.plist"));
    EXPECT_EQ(read(vpn + "/Documents/vpn.txt"), "old Documents/vpn.txt");
    for (const std::string& gone : doomed)
        EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_EQ(read(vault + "/Sys.app"), "not an app");
    // The VPN container names the same built-in app with a valid attribute, yet no data container
    // may be made for it.
    EXPECT_TRUE(dataContainer().empty()) << "nothing was migrated";
    const std::string log = helperLog();
    EXPECT_NE(log.find("Ignoring non-directory at " + applications() + "/stray"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Skipping non-system-app container " + ordinary + "/Real.app"),
              std::string::npos);
    EXPECT_NE(log.find("Skipping VPN plugin container " + vpn), std::string::npos);
    EXPECT_NE(
        log.find("Failed to locate system/internal app with bundle id com.example.unknown at "),
        std::string::npos);
}

TEST_F(BundlewrightSystemAppMigrationProcessTest,
       DataReplacesWhatTheOldContainerHasAndKeepsTheRest) {
    systemApp();
    Dictionary existing = world({"make-data", "2", kSystem});
    ASSERT_EQ(existing.count("path"), 1u) << platform::Value(existing).description();
    const std::string data = text(existing, "path");
    // One file goes into each of three directories, and the old container below has only
    // "Library". This separates the item that is replaced from those that must survive.
    write(data + "/Library/old.txt", "replaced");
    write(data + "/Documents/keep.txt", "kept");
    write(data + "/tmp/keep.txt", "kept");
    giveToMobile(data);
    const int64_t classBefore = recordedClass();
    const std::string old = oldContainer("Sys1", terminated(kSystem), {"Library/new.txt"});

    EXPECT_EQ(migrate(), Dictionary{}) << helperLog();
    EXPECT_EQ(dataContainer(), data);
    EXPECT_EQ(read(data + "/Library/new.txt"), "old Library/new.txt");
    // The old container's directory takes the place of the existing one as a whole. The two are
    // not merged.
    EXPECT_FALSE(exists(data + "/Library/old.txt"));
    EXPECT_EQ(read(data + "/Documents/keep.txt"), "kept") << "the old container had no Documents";
    EXPECT_EQ(read(data + "/tmp/keep.txt"), "kept") << "nor tmp";
    EXPECT_EQ(names(data + "/Library"), std::vector<std::string>{"new.txt"})
        << "no temporary name is left";
    // The old container is removed because nothing but its app link was left after the move.
    EXPECT_FALSE(exists(old));
    EXPECT_NE(
        helperLog().find("Migration complete for Sys1 in " + old + "; removing old container"),
        std::string::npos);
    // The app asks for class 4, but that applies only when the migration creates the container.
    EXPECT_EQ(recordedClass(), classBefore) << "an existing container keeps its class";
}

TEST_F(BundlewrightSystemAppMigrationProcessTest,
       ANewContainerGetsItsClassAndLeftoversKeepTheOldOne) {
    systemApp();
    // "leftover.txt" lies at the top of the container, outside the directories that are migrated.
    const std::string old =
        oldContainer("Sys1", terminated(kSystem), {"Documents/d.txt", "leftover.txt"});
    EXPECT_EQ(migrate(), Dictionary{}) << helperLog();
    const std::string data = dataContainer();
    ASSERT_FALSE(data.empty()) << helperLog();
    EXPECT_EQ(read(data + "/Documents/d.txt"), "old Documents/d.txt");
    // Data that was not moved must not be lost, so the container is kept for it although the
    // migration itself succeeded.
    EXPECT_EQ(names(old), std::vector<std::string>{"leftover.txt"})
        << "the link went, the leftover stays";
    EXPECT_NE(helperLog().find("Found missed items: "), std::string::npos);
    // The class may be recorded after the reply has been sent, so it is polled for up to ten
    // seconds instead of being read once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return recordedClass() == 4; }, 10s))
        << recordedClass();
}

// The mobile user owns its data container and may plant a link there in an item's place: the
// item is swapped in beside the link and the link removed, never followed.
TEST_F(BundlewrightSystemAppMigrationProcessTest,
       ALinkPlantedInTheDataContainerIsReplacedNotFollowed) {
    systemApp();
    Dictionary existing = world({"make-data", "2", kSystem});
    ASSERT_EQ(existing.count("path"), 1u);
    const std::string data = text(existing, "path");
    const std::string vault = host("/private/var/root/vault");
    write(vault + "/root.txt", "root's");
    // The real directory has to go first, because a link cannot be created under a name that is in
    // use.
    fs::remove_all(data + "/Documents");
    ASSERT_EQ(::symlink(vault.c_str(), (data + "/Documents").c_str()), 0);
    ::lchown((data + "/Documents").c_str(), kMobile, kMobile);
    oldContainer("Sys1", terminated(kSystem), {"Documents/d.txt"});

    EXPECT_EQ(migrate(), Dictionary{}) << helperLog();
    // is_symlink looks at the entry itself. A check that followed links could not tell a real
    // directory from the planted link.
    EXPECT_FALSE(fs::is_symlink(data + "/Documents"));
    EXPECT_EQ(read(data + "/Documents/d.txt"), "old Documents/d.txt");
    // The unchanged listing shows both that "d.txt" was not written through the link and that
    // removing the link did not empty the vault.
    EXPECT_EQ(names(vault), std::vector<std::string>{"root.txt"});
    EXPECT_EQ(read(vault + "/root.txt"), "root's");
}

// "tmp" cannot leave the old container (a directory its owner may not write): the first two
// items are migrated, and a second run after the fault is mended loses neither.
TEST_F(BundlewrightSystemAppMigrationProcessTest, ARerunAfterAFailedItemKeepsWhatWasMigrated) {
    systemApp();
    const std::string old = oldContainer("Sys1", terminated(kSystem),
                                         {"Documents/d.txt", "Library/l.txt", "tmp/t.txt"});
    // Without write permission on "tmp" its owner cannot move it to another parent, while the
    // directories beside it can still be moved.
    ASSERT_EQ(::chmod((old + "/tmp").c_str(), 0555), 0);
    EXPECT_EQ(migrate(), Dictionary{}) << "a container's failure is only logged";
    const std::string data = dataContainer();
    ASSERT_FALSE(data.empty()) << helperLog();
    // The items moved before the failure stay in the data container. They are not returned to the
    // old one.
    EXPECT_EQ(read(data + "/Documents/d.txt"), "old Documents/d.txt");
    EXPECT_EQ(read(data + "/Library/l.txt"), "old Library/l.txt");
    EXPECT_EQ(read(old + "/tmp/t.txt"), "old tmp/t.txt");
    EXPECT_TRUE(fs::is_symlink(old + "/Sys.app")) << "a failed migration keeps the old container";

    ASSERT_EQ(::chmod((old + "/tmp").c_str(), 0755), 0);
    // In this run the old container has no "Documents" or "Library" any more. A missing item must
    // leave the data container's copy alone, or the first run's work would be deleted.
    EXPECT_EQ(migrate(), Dictionary{}) << helperLog();
    EXPECT_EQ(read(data + "/Documents/d.txt"), "old Documents/d.txt");
    EXPECT_EQ(read(data + "/Library/l.txt"), "old Library/l.txt");
    EXPECT_EQ(read(data + "/tmp/t.txt"), "old tmp/t.txt");
    // With "tmp" moved as well, nothing holds the old container back and it is removed.
    EXPECT_FALSE(exists(old));
}

TEST_F(BundlewrightSystemAppMigrationProcessTest, ABundleWhoseSignatureFailsIsSkipped) {
    // The app is complete apart from its signature, and the old container is valid, so only the
    // signature check can stop the migration.
    systemApp(false);
    const std::string old = oldContainer("Sys1", terminated(kSystem), {"Documents/d.txt"});
    EXPECT_EQ(migrate(), Dictionary{}) << helperLog();
    // A failed validation skips the container and keeps its data, unlike an attribute that cannot
    // be resolved, which leads to deletion.
    EXPECT_EQ(read(old + "/Documents/d.txt"), "old Documents/d.txt");
    EXPECT_TRUE(fs::is_symlink(old + "/Sys.app"));
    EXPECT_NE(helperLog().find("Skipping bundle " + host("/Applications/Sys.app") +
                               " because we failed to validate its code signature"),
              std::string::npos)
        << helperLog();
}

// Old containers the mobile user cannot list, or a link in their place to the superuser's
// directory, fail the request without touching anything there.
TEST_F(BundlewrightSystemAppMigrationProcessTest, AnOldContainersDirectoryThatCannotBeListedIs109) {
    fs::create_directories(applications() + "/Sys1");
    // The directory was created by the superuser, so mode 0700 shuts the mobile user out
    // completely.
    ASSERT_EQ(::chmod(applications().c_str(), 0700), 0);
    Dictionary reply = migrate();
    EXPECT_EQ(errorCode(reply), 109) << helperLog();
    const std::string description = errorText(reply, "description");
    EXPECT_EQ(
        description.rfind(
            "Failed to migrate data from old system app containers into container manager: ", 0),
        0u)
        << description;
    // The reply's description carries the underlying error, so the directory that could not be
    // listed is named in it.
    EXPECT_NE(description.find("Code=4 \"Failed to enumerate " + applications() + "\""),
              std::string::npos)
        << description;
    EXPECT_TRUE(exists(applications() + "/Sys1"));

    fs::remove_all(applications());
    // The vault has the layout of an old container with data in it, so following the link would
    // put the superuser's file at risk.
    const std::string vault = host("/private/var/root/vault");
    write(vault + "/Sys1/Documents/d.txt", "root's");
    ASSERT_EQ(::symlink(vault.c_str(), applications().c_str()), 0);
    EXPECT_EQ(errorCode(migrate()), 109);
    EXPECT_EQ(read(vault + "/Sys1/Documents/d.txt"), "root's");
}

// The credential switch of the thread that runs the work as the mobile user fails: the work
// does not run, the reply is 108 and the helper serves the next request.
TEST_F(BundlewrightSystemAppMigrationProcessTest, AFailedSwitchToTheMobileUserIs108) {
    // This request makes sure the helper is running, because the fault below is armed for one
    // particular process.
    ASSERT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    const pid_t helper = device.servicePid(installhelper::kZEHServiceLabel);
    ASSERT_GT(helper, 0);
    // The fault is armed for a single use in the helper's process, so the second request below
    // meets a working switch.
    ASSERT_TRUE(
        platform::simkernel::armFault(platform::users::kThreadCredentialFault, EPERM, 1, helper)
            .ok());
    Dictionary reply = ask(kAllowed, {"system-migrate"});
    EXPECT_EQ(errorCode(reply), 108) << helperLog();
    EXPECT_EQ(errorText(reply, "description"),
              "Running block as user: " + std::to_string(kMobile) + " failed");
    EXPECT_NE(helperLog().find("pthread_setugid_np failed ("), std::string::npos);
    EXPECT_EQ(errorCode(ask(kAllowed, {"system-migrate"})), 0) << helperLog();
    // The same process identifier shows that the helper outlived the failure and was not started
    // again.
    EXPECT_EQ(device.servicePid(installhelper::kZEHServiceLabel), helper);
}

// The policy library raises in the middle of a validation: the request answers 4 with the
// exception, and the next request validates (the validation lock is free) and migrates.
TEST_F(BundlewrightSystemAppMigrationProcessTest, AValidationThatRaisesFailsOnlyItsRequest) {
    systemApp();
    const std::string old = oldContainer("Sys1", terminated(kSystem), {"Documents/d.txt"});
    // The helper has to be running before its process identifier can be used to arm the fault.
    ASSERT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    const pid_t helper = device.servicePid(installhelper::kZEHServiceLabel);
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(platform::simkernel::armFault(kJQVValidationRaisesFault, EIO, 1, helper).ok());
    Dictionary reply = migrate();
    // Code 4 ends the whole request, unlike a signature that merely fails to validate, which only
    // skips its container.
    EXPECT_EQ(errorCode(reply), 4) << helperLog();
    EXPECT_EQ(errorText(reply, "description").rfind("Got exception: validation of ", 0), 0u)
        << errorText(reply, "description");
    EXPECT_EQ(read(old + "/Documents/d.txt"), "old Documents/d.txt");

    // If the exception had left the validation lock held, this request would wait on it and not
    // come back with a result.
    EXPECT_EQ(migrate(), Dictionary{}) << helperLog();
    const std::string data = dataContainer();
    ASSERT_FALSE(data.empty()) << helperLog();
    EXPECT_EQ(read(data + "/Documents/d.txt"), "old Documents/d.txt");
    EXPECT_EQ(device.servicePid(installhelper::kZEHServiceLabel), helper);
}

} // namespace
} // namespace bundlewrighttest
