// An app's Info.plist and its extension's, as they come from the phone: the bundles are made
// in a temporary device root and go through validation, typing, the queries, the
// applicability rules, extension discovery, the extensions' metadata checks and the rules on
// the set. The input is
// the app's Info.plist, a "\n--\n" line, the extension's.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/bundles/ZEBundle.h"
#include "installhelper/bundles/ZEEmbeddedWatchBundle.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Truncates, so a shorter or empty text fully replaces what the last input left in the file. The
// folder has to exist already, as an ofstream makes the file but not its parents.
void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// The static is filled on the first call only. Later inputs reuse the same tree and device root,
// and just the Info.plist files change between them.
const std::string& fuzzRoot() {
    static const std::string root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bundle_rules_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        // mkdtemp has put the real name over the X's in place, so from here pattern holds the
        // folder's path.
        const std::string made = pattern;
        platform::setDeviceRoot(made);
        // Parents come before their children, since mkdir makes one level at a time.
        for (const char* directory : {"/A.app", "/A.app/PlugIns", "/A.app/PlugIns/E.appex", "/A.app/PlugIns/F.appex",
                                      "/A.app/Watch", "/A.app/Watch/W.app", "/System", "/System/Library",
                                      "/System/Library/ExtensionSDK"})
            ::mkdir((made + directory).c_str(), 0755);
        for (const char* executable : {"/A.app/PlugIns/E.appex/E", "/A.app/PlugIns/F.appex/E", "/A.app/Watch/W.app/E"})
            writeFile(made + executable, "x");
        // Published defaults for the points the seeds name.
        platform::Dictionary defaults{{"BQBundleName", "Default"},
                                      {"JXExtension", platform::Dictionary{{"JXExtensionPrincipalClass", "D"}}}};
        // Each point gets a file of its own name, with the same defaults in all of them.
        for (const char* point : {"com.velbin.intents-service", "com.velbin.intents-ui-service", "com.velbin.dialkit",
                                  "com.velbin.message-payload-provider", "com.velbin.fileprovider-nonui"})
            (void)platform::writePropertyListFile(made + "/System/Library/ExtensionSDK/" + point + ".plist", defaults,
                                                  platform::PropertyListFormat::Binary);
        return made;
    }();
    return root;
}

// Asks the questions that any kind of bundle can answer, for the app and again for each extension
// found in it. The answers are dropped, because they depend on the input and only a crash counts
// as a failure.
void exercise(installhelper::ZEBundle& bundle) {
    (void)bundle.bundleType();
    (void)bundle.description();
    (void)bundle.isLaunchProhibited();
    (void)bundle.isWatchApp();
    (void)bundle.supportedDevices();
    (void)bundle.isApplicableToOSVersion("3.2", nullptr);
    (void)bundle.isApplicableToCurrentOSVersionWithError(nullptr);
    (void)bundle.isApplicableToCurrentDeviceFamilyWithError(nullptr);
    (void)bundle.isApplicableToCurrentDeviceCapabilitiesWithError(nullptr);
    (void)bundle.thinningMatchesCurrentDeviceWithError(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzRoot();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The input is cut into up to four parts, in this order: the app, extension E, the watch app,
    // extension F. Once the parts run out the remaining files are written empty, so no plist
    // survives from the previous input.
    for (const char* file : {"/A.app/Info.plist", "/A.app/PlugIns/E.appex/Info.plist", "/A.app/Watch/W.app/Info.plist",
                             "/A.app/PlugIns/F.appex/Info.plist"}) {
        // With "ab\n--\ncd" the separator is found at 2: the file gets "ab" and input goes on at 6
        // with "cd". Without a separator split is npos, so substr takes all that is left.
        size_t split = input.find("\n--\n");
        writeFile(root + file, input.substr(0, split));
        input = split == std::string_view::npos ? std::string_view() : input.substr(split + 4);
    }

    auto bundle = installhelper::ZEBundle::initWithBundleURL(
        platform::fs::FileURL::fileURLWithPath(root + "/A.app", true), nullptr);
    // Refusing the app is a valid answer, and then there is nothing more to ask.
    if (!bundle)
        return 0;
    exercise(*bundle);
    (void)bundle->validatePluginMetadataWithError(nullptr);
    (void)bundle->orvidIntents();
    // Opens the same folder a second time as an executable bundle, the type on which the watch
    // questions below are asked.
    if (auto app = installhelper::ZEExecutableBundle::initWithBundleURL<installhelper::ZEExecutableBundle>(
            platform::fs::FileURL::fileURLWithPath(root + "/A.app", true), nullptr)) {
        (void)app->dialkitVersion();
        (void)app->counterpartIdentifiers();
        for (uint8_t version : {2, 3})
            if (auto watch = app->dialkitAppBundleForDQVersionOrEarler(version, nullptr))
                (void)watch->hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion(version, nullptr);
    }
    auto extensions = bundle->addonKitBundlesWithError(nullptr);
    if (!extensions)
        return 0;
    // An empty list is not a failure and simply skips this loop.
    for (const auto& e : *extensions) {
        exercise(*e);
        (void)e->extensionAttributes();
        (void)e->isDialkitExtension();
        (void)e->validateBundleMetadataWithError(nullptr);
        (void)e->dialkitAppBundleWithError(nullptr);
    }
    return 0;
}
