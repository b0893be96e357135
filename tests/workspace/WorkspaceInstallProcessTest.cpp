// Installs and uninstalls through the running workspaced, Bundlewright and crated.
#include "tests/workspace/WorkspaceProcessFixture.h"

#include "platform/notify/Notify.h"
#include <sys/xattr.h>
#include "platform/workspace/RNApplicationWorkspace.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "platform/dispatch/Queue.h"

#include <future>
#include <thread>

namespace workspacetest {
namespace {

namespace ws = platform::workspace;
namespace rec = platform::workspace::record;

// The first post of a payload notification, heard through the device's hub.
class FirstPost {
public:
    // Points this process at the device's root before registering, because the name has to be
    // registered with the device's hub. Create the object before the action that posts: a post
    // sent earlier is not heard.
    FirstPost(const std::string& root, const char* name) : future_(promise_.get_future()) {
        platform::setDeviceRoot(root);
        platform::notify::registerWithUserInfo(name, platform::dispatch::Queue::serial("test.posts"),
                                               [this](const std::string&, const Dictionary& info) {
                                                   // A name may be posted more than once, and a second
                                                   // set_value() on the same promise would throw
                                                   // std::future_error. call_once keeps the first
                                                   // payload and drops later ones.
                                                   std::call_once(once_, [&] { promise_.set_value(info); });
                                               },
                                               &token_);
    }
    // The handler captures this, so the registration has to end with the object.
    ~FirstPost() { notify_cancel(token_); }
    // Waits up to ten seconds and gives nullopt if nothing was posted. A successful call uses up
    // the future, so ask for the value once per object.
    std::optional<Dictionary> get() {
        if (future_.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return std::nullopt;
        return future_.get();
    }

private:
    // Must stay declared before future_: members are initialised in the order of their
    // declaration, and future_ is taken from this promise.
    std::promise<Dictionary> promise_;
    std::future<Dictionary> future_;
    std::once_flag once_;
    int token_ = 0;
};

class WorkspaceInstallProcessTest : public WorkspaceProcessFixture {};

TEST_F(WorkspaceInstallProcessTest, TheWatchAppInstallsThroughTheDaemons) {
    const std::string item = makeItem({});
    // The item claims to be a placeholder, which would spare it the signature checks.
    const std::string claimed = item + "/Payload/Example.app";
    // Has to succeed, or the check further down that the attribute is gone from the live bundle
    // would prove nothing.
    ASSERT_EQ(::lsetxattr(claimed.c_str(), "user.com.velbin.stowd.placeholder", "1", 1, 0), 0);
    const uint64_t before = sequence();
    // Registered before the install starts, so the post cannot slip by between the reply and the
    // wait.
    FirstPost registered(device.root(), ws::kRunbookApplicationRegistered);
    auto reply = ask(kInstaller, {"install", item});
    ASSERT_TRUE(ok(reply)) << Value(reply).description() << device.logs();
    // The last progress report must reach 100 and carry no error key; a reply without progress
    // reads as -1 and fails.
    EXPECT_EQ(platform::getOr<int64_t>(lastProgress(reply), ws::kRNPercentCompleteKey, -1), 100);
    EXPECT_EQ(lastProgress(reply).count(ws::kRNErrorKey), 0u);
    // Asks for growth without fixing its size, so the test does not depend on how many registry
    // changes one install makes.
    EXPECT_GT(sequence(), before);
    EXPECT_TRUE(stagingRootEmpty());
    // The app leaves the item when it is installed, so an item can be used for one successful
    // install. Tests that install again make a new item under another name.
    EXPECT_FALSE(fs::exists(item + "/Payload/Example.app"));
    auto posted = registered.get();
    ASSERT_TRUE(posted);
    EXPECT_FALSE(platform::getOr<bool>(*posted, "isPlaceholder", true));
    // The whole array is compared: the app is announced alone, and its extension is not listed
    // beside it.
    EXPECT_EQ(Value(platform::getOr<Array>(*posted, "bundleIDs", Array{})),
              Value(Array{Value("com.example.watchapp")}));

    // crated keeps both bundles' signing records.
    EXPECT_EQ(platform::getOr<std::string>(signingRecord("com.example.watchapp"), "CodeInfoIdentifier", ""),
              "com.example.watchapp");
    // The extension is signed as a bundle of its own, so its record is looked up under its own
    // identifier.
    EXPECT_FALSE(signingRecord("com.example.watchapp.extension").empty());

    Dictionary app = record("com.example.watchapp");
    ASSERT_FALSE(app.empty());
    EXPECT_TRUE(platform::getOr<bool>(app, rec::isDialkitApp, false));
    EXPECT_TRUE(platform::getOr<bool>(app, rec::isInstalled, false));
    EXPECT_EQ(platform::getOr<std::string>(app, rec::companionApplicationIdentifier, ""), "com.example.phone");
    EXPECT_EQ(platform::getOr<std::string>(app, rec::dialkitVersion, ""), "2.0");

    // The live bundle: the install daemon's user owns it; its container holds the metadata.
    const std::string bundle = platform::getOr<std::string>(app, rec::bundleURL, "");
    struct stat st {};
    ASSERT_EQ(::stat(bundle.c_str(), &st), 0) << bundle;
    EXPECT_EQ(st.st_uid, 33u);
    // The metadata lies beside the bundle, not inside it, hence the parent of the bundle's path.
    EXPECT_TRUE(fs::exists(fs::path(bundle).parent_path() / "BundleMetadata.plist"));
    char flag[8];
    // lgetxattr returns a negative value when the attribute is absent. The buffer has room for the
    // one byte set above, so a value still present would be read and not fail for lack of space.
    EXPECT_LT(::lgetxattr(bundle.c_str(), "user.com.velbin.stowd.placeholder", flag, sizeof flag), 0)
        << "the item's own placeholder attribute was removed";

    // Data and group containers, each with the class it asked for.
    const std::string data = platform::getOr<std::string>(app, rec::dataContainerURL, "");
    EXPECT_TRUE(fs::is_directory(data)) << data;
    // The path shows which kind of container was made: the app's lies under Data/Application, its
    // extension's, checked below, under Data/AddonKitPlugin.
    EXPECT_NE(data.find("/Data/Application/"), std::string::npos) << data;
    EXPECT_EQ(recordedClass(data), 1) << "the class its entitlements ask for";
    Dictionary groups = platform::getOr<Dictionary>(app, rec::groupContainerURLs, Dictionary{});
    // Asserted before the at() calls below, which need the entry to exist.
    ASSERT_EQ(groups.count(kGroup), 1u) << Value(app).description();
    EXPECT_TRUE(fs::is_directory(groups.at(kGroup).asString()));
    EXPECT_NE(groups.at(kGroup).asString().find("/Shared/AppGroup/"), std::string::npos);

    Array plugins = platform::getOr<Array>(app, rec::addonkitPlugins, Array{});
    ASSERT_EQ(plugins.size(), 1u);
    const Dictionary& plugin = plugins.front().asDictionary();
    EXPECT_EQ(platform::getOr<std::string>(plugin, rec::protocol, ""), "com.velbin.dialkit");
    const std::string pluginData = platform::getOr<std::string>(plugin, rec::dataContainerURL, "");
    EXPECT_TRUE(fs::is_directory(pluginData));
    EXPECT_NE(pluginData.find("/Data/AddonKitPlugin/"), std::string::npos) << pluginData;
    // The extension's container is checked for its protection class separately from the app's,
    // since each is made on its own.
    EXPECT_EQ(recordedClass(pluginData), 1);
    // The extension lists the group under its own record as well, so either of the two can find
    // the shared container.
    EXPECT_EQ(platform::getOr<Dictionary>(plugin, rec::groupContainerURLs, Dictionary{}).count(kGroup), 1u);
}

TEST_F(WorkspaceInstallProcessTest, ASecondClientsObserverHearsTheInstallOnce) {
    const std::string item = makeItem({});
    const std::string ready = device.scratch("watch-ready");
    // The client answers when it has heard of com.example.last, so it has to run on a thread of
    // its own while this one installs. If an assertion below returns early, the future's
    // destructor still waits for the client to end.
    auto watcher = std::async(std::launch::async, [&] { return ask(kPlain, {"watch", "com.example.last", ready}); });
    // The client makes the ready file once it observes. Installing before that could lose the
    // first notice. 2000 rounds of 5 ms give it at least ten seconds.
    for (int i = 0; i < 2000 && !fs::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(ready));
    ASSERT_TRUE(ok(ask(kInstaller, {"install", item})));
    // A placeholder installed after it marks the end of what the observer hears.
    const std::string last = itemsDirectory() + "/last";
    // An Info.plist is all this item holds: no Payload folder, no executable and no signature,
    // which is enough for a placeholder.
    writePlist(last + "/Last.app/Info.plist", {{"BQBundleIdentifier", "com.example.last"}});
    ASSERT_TRUE(ok(ask(kInstaller, {"install", last,
                                    options({{ws::RNPackageTypeKey, ws::RNPackageTypePlaceholder}})})));
    auto heard = watcher.get();
    // Order and count both matter. Had the first install been told twice, the array would hold
    // three entries before the marker.
    EXPECT_EQ(Value(platform::getOr<Array>(heard, "installed", Array{})),
              Value(Array{Value("com.example.watchapp"), Value("com.example.last")}))
        << Value(heard).description();
}

TEST_F(WorkspaceInstallProcessTest, FailingPackagesChangeNothing) {
    // A row gives the package and the error expected for it, in two forms: legacy is the name in
    // the last progress report, code the number found both in the reply and in that report's
    // detail.
    struct Case {
        const char* name;
        AppLayout layout;
        const char* legacy;
        int64_t code;
        void (*alter)(const std::string& app) = nullptr; // after signing, on the made app
    };
    AppLayout badSignature;
    // Everything but the signature is left at its default, so no other check can be the one that
    // refuses it.
    badSignature.tamper = true;
    AppLayout osTooLow;
    osTooLow.minimumOS = "99.0";
    AppLayout architecture;
    architecture.slice = xosign::sliceLayout(7, 3, false);
    AppLayout conflict;
    // The same identifier is given to the built-in app written to /Applications below.
    conflict.id = "com.velbin.builtin";
    // An installed app whose extension's identifier a new app then claims.
    AppLayout other;
    other.id = "com.example.other";
    other.name = "Other";
    AppLayout takesAnExtensionsID;
    // Matches the identifier of the extension inside the "Other" app, which is the app's own with
    // ".extension" added. The clash is with a plug-in, not with another app.
    takesAnExtensionsID.id = "com.example.other.extension";
    AppLayout watchKey;
    watchKey.extraInfo = {{"WUFileSharingEnabled", true}};
    // A second, identically signed copy of the watch extension.
    auto twoWatchExtensions = [](const std::string& app) {
        // Copying after signing leaves both extensions validly signed, so the install fails for
        // their number and not for a signature.
        fs::copy(app + "/PlugIns/Ext.appex", app + "/PlugIns/Ext2.appex", fs::copy_options::recursive);
    };
    const Case cases[] = {
        {"bad signature", badSignature, "ApplicationVerificationFailed", 13},
        {"OS too low", osTooLow, "DeviceOSVersionTooLow", 9},
        {"architecture", architecture, "IncorrectArchitecture", 15},
        {"conflict with a built-in app", conflict, "BundleIDConflictWithOtherIdentifier", 81},
        {"conflict with an installed extension", takesAnExtensionsID, "BundleIDConflictWithOtherIdentifier", 81},
        {"a disallowed watch key", watchKey, "DialkitAppIllegalInfoPlistKey", 99},
        {"two watch extensions", AppLayout{}, "MultipleDialkitAppexBundles", 82, twoWatchExtensions},
    };
    // A built-in app the conflict case collides with.
    writePlist(host("/Applications/Builtin.app/Info.plist"),
               {{"BQBundleIdentifier", "com.velbin.builtin"}, {"BQBundleVersion", "1"}});
    // Installed ahead of the loop, so its own sequence step, container and signing records are
    // already part of every "before" value.
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem(other, "other")})));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each row: a failed install that changed something is then reported under
        // its own name and does not upset the rows after it.
        const uint64_t before = sequence();
        const size_t bundles = containersOfClass("Bundle/Application").size();
        const Dictionary signedBefore = signingRecord(c.layout.id); // the installed extension's, for one
        // The counter gives each row a directory of its own, item1, item2 and so on, so nothing a
        // refused item leaves behind reaches the next.
        const std::string item = makeItem(c.layout, "item" + std::to_string(++n));
        // The folder is named after the layout's name, so the path follows the row's layout and
        // not a fixed Example.app.
        if (c.alter)
            c.alter(item + "/Payload/" + c.layout.name + ".app");
        auto reply = ask(kInstaller, {"install", item});
        EXPECT_FALSE(ok(reply));
        EXPECT_EQ(errorCode(reply), c.code) << Value(reply).description();
        Dictionary last = lastProgress(reply);
        EXPECT_EQ(platform::getOr<std::string>(last, ws::kRNErrorKey, ""), c.legacy);
        EXPECT_EQ(platform::getOr<int64_t>(last, ws::kRNErrorDetailKey, -1), c.code);
        EXPECT_EQ(sequence(), before);
        // Holds for the two conflict rows too: neither the built-in app nor the installed
        // extension answers as an application record under the claimed identifier.
        EXPECT_TRUE(record(c.layout.id).empty());
        // Compared with the earlier value and not with empty, because the extension whose
        // identifier is claimed has a signing record that must outlive the refused install.
        EXPECT_EQ(Value(signingRecord(c.layout.id)), Value(signedBefore));
        // An equal count shows that no bundle container made on the way was left behind.
        EXPECT_EQ(containersOfClass("Bundle/Application").size(), bundles);
        EXPECT_TRUE(stagingRootEmpty());
    }
}

TEST_F(WorkspaceInstallProcessTest, BadRequestsGetOneErrorAndChangeNothing) {
    // Two apps side by side leave open which one is meant, so the request is refused instead of
    // one being picked.
    const std::string two = itemsDirectory() + "/two";
    fs::create_directories(two + "/A.app");
    fs::create_directories(two + "/B.app");
    const std::string none = itemsDirectory() + "/none";
    // Payload exists but holds no .app folder, which tests the search for the app and not a
    // missing item.
    fs::create_directories(none + "/Payload/readme");
    const std::string item = makeItem({}, "fine");
    const std::string link = itemsDirectory() + "/link";
    // Leads to an item that is fine in itself, so the link is the one reason left for a refusal.
    fs::create_symlink(item, link);
    const std::string linkedParent = itemsDirectory() + "/via";
    // Here the last part of the path, "fine", is a real directory and the link is its parent.
    // Looking at the final component alone would let it through.
    fs::create_symlink(itemsDirectory(), linkedParent);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"no path", {"install", "--none"}},
        {"two apps", {"install", two}},
        {"no app", {"install", none}},
        {"a link to an item", {"install", link}},
        {"a link on the way to an item", {"install", linkedParent + "/fine"}},
        {"mistyped options", {"install", item, options({{ws::kRNIsUserInitiatedKey, "yes"}})}},
        {"options not a dictionary", {"install", item, optionsFile(Value(Array{Value("x")}))}},
    };
    // Read once before the loop and compared once after it: all the refused requests together must
    // leave the number where it was.
    const uint64_t before = sequence();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ask(kInstaller, c.args);
        EXPECT_FALSE(ok(reply));
        // The rows fail for different reasons, so any code but 0 will do; what counts is that the
        // caller is told.
        EXPECT_NE(errorCode(reply), 0) << Value(reply).description();
        EXPECT_TRUE(stagingRootEmpty());
    }
    EXPECT_EQ(sequence(), before);
    EXPECT_TRUE(record("com.example.watchapp").empty());
    // An app without the registry's entitlement may look but not install.
    auto refused = ask(kPlain, {"install", item});
    EXPECT_FALSE(ok(refused));
    // The item is the one used by the rows with bad options, so its app still being there shows
    // that none of those requests, nor this one, took it.
    EXPECT_TRUE(fs::exists(item + "/Payload/Example.app"));
}

TEST_F(WorkspaceInstallProcessTest, PlaceholderProgressAndPlaceholdersOnlyUninstall) {
    const std::string placeholderItem = itemsDirectory() + "/ph";
    writePlist(placeholderItem + "/Example.app/Info.plist",
               {{"BQBundleIdentifier", "com.example.watchapp"}, {"BQBundleVersion", "1"}});
    auto placed = ask(kInstaller, {"install", placeholderItem,
                                   options({{ws::RNPackageTypeKey, ws::RNPackageTypePlaceholder}})});
    ASSERT_TRUE(ok(placed)) << Value(placed).description();
    // Read with the second argument true, since the placeholder's record is kept apart from the
    // app's.
    EXPECT_TRUE(platform::getOr<bool>(record("com.example.watchapp", true), rec::isPlaceholder, false));

    auto steps = ask(kInstaller, {"progress", "com.example.watchapp"});
    // The array is compared whole, so a state that is missing, repeated or out of order fails.
    EXPECT_EQ(Value(platform::getOr<Array>(steps, "states", Array{})), Value(Array{Value(int64_t(1)), Value(int64_t(5))}))
        << Value(steps).description();
    EXPECT_TRUE(platform::getOr<bool>(steps, "finished", false));
    EXPECT_EQ(platform::getOr<int64_t>(steps, "completed", 0), 1000);

    // A plain install leaves the placeholder standing beside the app, and the app's record says
    // so. That gives the next step both records, of which it may remove just one.
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    EXPECT_TRUE(platform::getOr<bool>(record("com.example.watchapp"), rec::hasParallelPlaceholder, false));
    auto removed = ask(kInstaller, {"uninstall", "com.example.watchapp",
                                    options({{ws::kRNUninstallPlaceholdersOnlyKey, true}})});
    ASSERT_TRUE(ok(removed)) << Value(removed).description();
    EXPECT_TRUE(record("com.example.watchapp", true).empty());
    Dictionary app = record("com.example.watchapp");
    EXPECT_TRUE(platform::getOr<bool>(app, rec::isInstalled, false));
    // The flag on the app's record must follow the removal. With true as the default, a record
    // without the key fails.
    EXPECT_FALSE(platform::getOr<bool>(app, rec::hasParallelPlaceholder, true));
}

TEST_F(WorkspaceInstallProcessTest, UninstallEmptiesUserDataOrRemovesEverything) {
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    Dictionary app = record("com.example.watchapp");
    const std::string data = platform::getOr<std::string>(app, rec::dataContainerURL, "");
    // Puts a file into the container, as emptying a container that held nothing would show
    // nothing.
    writeFile(data + "/Documents/notes.txt", "user data");

    auto dataOnly = ask(kInstaller, {"uninstall", "com.example.watchapp",
                                     options({{ws::RNUninstallUserDataOnly, true}})});
    ASSERT_TRUE(ok(dataOnly)) << Value(dataOnly).description();
    EXPECT_FALSE(fs::exists(data + "/Documents/notes.txt"));
    // Emptying the user data must leave the app registered; the full uninstall further down needs
    // it still there.
    EXPECT_FALSE(record("com.example.watchapp").empty());

    // Both listeners are made after the data-only uninstall and before the full one, so they are
    // in place for the posts under test.
    FirstPost unregistered(device.root(), ws::kRunbookApplicationUnregistered);
    FirstPost uninstalled(device.root(), ws::kApplicationUninstalledEvent);
    // Taken from the record read before the removal, because afterwards there is no record left to
    // give the path.
    const std::string bundle = platform::getOr<std::string>(app, rec::bundleURL, "");
    auto full = ask(kInstaller, {"uninstall", "com.example.watchapp"});
    ASSERT_TRUE(ok(full)) << Value(full).description();
    EXPECT_TRUE(record("com.example.watchapp").empty());
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_FALSE(fs::exists(data));
    auto info = unregistered.get();
    ASSERT_TRUE(info);
    EXPECT_FALSE(platform::getOr<bool>(*info, "isPlaceholder", true));
    EXPECT_EQ(Value(platform::getOr<Array>(*info, "bundleIDs", Array{})), Value(Array{Value("com.example.watchapp")}));
    // Only the arrival is checked here; the payload of this event is left open.
    EXPECT_TRUE(uninstalled.get());
    // Staged for deletion: the records crated kept for it are no longer valid.
    EXPECT_TRUE(signingRecord("com.example.watchapp").empty());
}

// The watch-app hosting service's identifiers come from the records; UI states and
// capabilities from the state a test sets.
TEST_F(WorkspaceInstallProcessTest, HostingServiceAnswersFromTheRecordsAndTheSetState) {
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    // Written after the install and with no restart following, so the running service has to pick
    // the file up by itself.
    writePlist(host("/private/var/stowd/Library/AppRegistry/HostingState.plist"),
               {{"UIStates", Dictionary{{"com.example.watchapp", Dictionary{{"1", int64_t(1)}, {"2", int64_t(0)},
                                                                          {"16", int64_t(1)}}}}},
                {"Capabilities", Dictionary{{"com.example.watchapp",
                                             Dictionary{{"MXExtensionBackgroundTaskSupport", int64_t(1)}}}}}});
    // The three identifiers are the extension's, the phone app's and the watch app's. The reply is
    // expected to name the phone app as companion and to find the extension.
    auto reply = ask(kPlain, {"mx", "com.example.watchapp.extension", "com.example.phone", "com.example.watchapp"});
    EXPECT_EQ(platform::getOr<std::string>(reply, "companion", ""), "com.example.phone") << Value(reply).description();
    EXPECT_EQ(platform::getOr<std::string>(reply, "extension", ""), "com.example.watchapp.extension");
    EXPECT_EQ(platform::getOr<int64_t>(platform::getOr<Dictionary>(reply, "capabilities", Dictionary{}),
                                       "MXExtensionBackgroundTaskSupport", 0),
              1);
    // Each level falls back to an empty dictionary, so a reply that lacks one fails the comparison
    // below and shows what was missing.
    Dictionary states = platform::getOr<Dictionary>(platform::getOr<Dictionary>(reply, "uiStates", Dictionary{}),
                                                    "com.example.watchapp", Dictionary{});
    EXPECT_EQ(Value(states), Value(Dictionary{{"1", int64_t(1)}, {"2", int64_t(0)}})) << "type 16 is not asked for";
}

// The installation framework's capability check, which the install daemon answers with the
// installer's own check: its answer, or its error whole.
TEST_F(WorkspaceInstallProcessTest, CapabilityCheckIsAnsweredByTheInstallersCheck) {
    const Dictionary app{{"BQBundleIdentifier", "com.example.watchapp"}};
    struct Case {
        const char* name;
        // A Value, because the requirement may come as an array of names or as a dictionary of
        // name to wanted state; other kinds are refused further down.
        Value capabilities;
        Dictionary options;
        Dictionary answer;
    } cases[] = {
        {"the device has it", Array{"arm64"}, app, {{"CapabilitiesMatch", true}}},
        {"a mismatch",
         Dictionary{{"arm64", true}, {"gps", true}},
         app,
         {{"CapabilitiesMatch", false}, {"MismatchedCapabilities", Dictionary{{"gps", false}}}}},
        {"a denied app, named in the options",
         Array{"arm64"},
         {{"BQBundleIdentifier", "com.velbin.Lumora6Updater"}},
         {{"CapabilitiesMatch", false},
          {"MismatchedCapabilities", Dictionary{{"arm64", false}}},
          {"AppBlacklisted", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ask(kPlain, {"capabilities", optionsFile(c.capabilities), options(c.options)});
        // Compared whole, so a mismatch must name what differs and no more. Asked for arm64 and
        // gps, the device has arm64, and the answer lists gps alone with false. The denied app
        // gets arm64 listed as false, though the first row shows that the device has it.
        EXPECT_EQ(Value(platform::getOr<Dictionary>(reply, "answer", Dictionary{})),
                  Value(c.answer))
            << Value(reply).description();
        EXPECT_EQ(reply.count("error"), 0u);
    }

    // A bare string is neither of the two accepted kinds. It must come back as an error with no
    // answer, not as a mismatch, which would read as a verdict on the device.
    auto malformed = ask(kPlain, {"capabilities", optionsFile(Value("arm64")), options(app)});
    EXPECT_EQ(malformed.count("answer"), 0u) << Value(malformed).description();
    EXPECT_EQ(errorCode(malformed), 66);
    const Dictionary error = platform::getOr<Dictionary>(malformed, "error", Dictionary{});
    EXPECT_EQ(platform::getOr<std::string>(error, "domain", ""), "ZEInstallerErrorDomain");
    EXPECT_EQ(
        platform::getOr<std::string>(error, "description", ""),
        "WURequiredDeviceCapabilties in Info.plist does not have an array or dictionary value.");
    // This error comes straight from the installer's check, so it carries no legacy name as failed
    // installs do in their progress.
    EXPECT_EQ(error.count("legacy"), 0u);
}

TEST_F(WorkspaceInstallProcessTest, KnowledgeUUIDSurvivesRestartsAndChangesOnRebuild) {
    const std::string first = knowledgeUUID();
    ASSERT_FALSE(first.empty());
    // Restarting the daemons forces the identifier to be read back from the store.
    ASSERT_TRUE(device.reboot().ok());
    EXPECT_EQ(knowledgeUUID(), first);
    const std::string rebuilt = platform::getOr<std::string>(ask(kInstaller, {"rebuild"}), "uuid", "");
    EXPECT_NE(rebuilt, first);
    // The identifier returned by the rebuild must be the one served from then on, not a value made
    // for the reply alone.
    EXPECT_EQ(knowledgeUUID(), rebuilt);
    // Only the registry's own callers may rebuild it.
    EXPECT_EQ(ask(kPlain, {"rebuild"}).count("uuid"), 0u);

    // workspaced reads its store only when it starts.
    writeFile(storePath(), "not a property list");
    ASSERT_TRUE(device.reboot().ok());
    const std::string fresh = knowledgeUUID();
    EXPECT_FALSE(fresh.empty());
    // Compared with the rebuilt identifier, the last one in use: had the unreadable file been
    // passed over in silence, a client could take a new registry for the one it knew.
    EXPECT_NE(fresh, rebuilt);
    EXPECT_TRUE(fs::exists(storePath() + ".corrupt"));
}

// This process keeps what it looked up, and still sees every change, whoever makes it.
TEST_F(WorkspaceInstallProcessTest, OneProcessLookingUpAgainSeesEveryChangeOfTheRecord) {
    // The workspace object lives in this process and not in a client, so the process needs the
    // device's root before it connects.
    platform::setDeviceRoot(device.root());
    ws::RNApplicationWorkspace workspace;
    const std::string id = "com.example.watchapp";
    // Asked twice so that a miss is looked up again as well. A remembered miss must not hide the
    // install that follows.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(workspace.applicationProxyForIdentifier(id)) << i;

    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    auto installed = workspace.applicationProxyForIdentifier(id);
    ASSERT_TRUE(installed);
    auto again = workspace.applicationProxyForIdentifier(id);
    ASSERT_TRUE(again);
    // Nothing changed between the two look-ups, so they must agree on the whole record, wherever
    // the second was answered from.
    EXPECT_EQ(Value(again->record()), Value(installed->record()));
    EXPECT_FALSE(workspace.applicationProxyForIdentifier(id, true)) << "no placeholder";

    // A new item with the same identifier: the first was used up by its install, and this one
    // replaces the installed app.
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({}, "update")})));
    auto updated = workspace.applicationProxyForIdentifier(id);
    ASSERT_TRUE(updated);
    EXPECT_GT(updated->sequenceNumber(), installed->sequenceNumber());
    // Both proxies were fetched before the update. They keep the record they were made with, so a
    // caller that wants the current state has to look the app up again.
    EXPECT_EQ(installed->sequenceNumber(), again->sequenceNumber()) << "a proxy never changes";

    ASSERT_TRUE(device.reboot().ok());
    auto afterRestart = workspace.applicationProxyForIdentifier(id);
    ASSERT_TRUE(afterRestart);
    // A restart is no registry change, so the workspace object must reach the new daemon and find
    // the record under the same number.
    EXPECT_EQ(afterRestart->sequenceNumber(), updated->sequenceNumber());

    ASSERT_TRUE(ok(ask(kInstaller, {"uninstall", id})));
    // The app was found a moment ago by this same object; the removal by another process must
    // still turn the answer into a miss.
    EXPECT_FALSE(workspace.applicationProxyForIdentifier(id));
}

} // namespace
} // namespace workspacetest
