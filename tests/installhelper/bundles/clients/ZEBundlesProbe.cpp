// Runs one scenario of the installer's containers and signing state against the running
// crated and prints what it saw, one "key value" a line. Usage: zebundles_probe <scenario>
// [arguments]; bundle paths are host paths the test made.
#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/bundles/ZEBundleMetadata.h"
#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "installhelper/containers/ZEBundleContainer.h"
#include "installhelper/containers/ZEContainerProtectionManager.h"
#include "installhelper/containers/ZEDataContainer.h"
#include "installhelper/containers/ZEGroupContainer.h"
#include "installhelper/containers/ZEPluginDataContainer.h"
#include "platform/containerclient/ContainerManagerClient.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileProtection.h"
#include "platform/notify/Notify.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace installhelper;
using platform::Error;
using platform::Value;

namespace {

void print(const char* key, const std::string& value) {
    std::printf("%s %s\n", key, value.c_str());
}
void print(const char* key, long long value) {
    std::printf("%s %lld\n", key, value);
}
void printError(const char* key, const Error& error) {
    std::printf("%s %s %lld\n", key, error.domain().c_str(), static_cast<long long>(error.code()));
}

std::shared_ptr<ZEExecutableBundle> executableBundle(const std::string& path) {
    Error error;
    auto bundle = ZEExecutableBundle::bundleForURL<ZEExecutableBundle>(
        FileURL::fileURLWithPath(path, true), &error);
    if (!bundle)
        printError("bundle-error", error);
    return bundle;
}

// A lookup with and without create, and a fresh staged container asked for twice.
int lookupAndCreate(const std::vector<std::string>&) {
    Error error;
    bool created = true;
    auto none = ZEDataContainer::containerWithIdentifier<ZEDataContainer>("com.example.lookup", 2,
                                                                          false, &created, &error);
    print("found", none ? 1 : 0);
    printError("lookup-error", error);
    auto made = ZEDataContainer::containerWithIdentifier<ZEDataContainer>("com.example.lookup", 2,
                                                                          true, &created, &error);
    print("made-status", made ? made->status() : 0);
    print("created", created);
    auto first = ZEContainer::tempContainerWithIdentifier("com.example.lookup", 2, &error);
    auto second = ZEContainer::tempContainerWithIdentifier("com.example.lookup", 2, &error);
    print("fresh-differs",
          first && second && first->containerURL().path() != second->containerURL().path());
    struct stat st {};
    print("old-gone", first && ::lstat(first->containerURL().path().c_str(), &st) != 0);
    print("unknown-class",
          ZEContainer::containerWithIdentifier("com.example.lookup", 12, true, &created, &error)
              ? 1
              : 0);
    return 0;
}

// A safe harbor made live keeps everything but its mark.
int safeHarbor(const std::vector<std::string>&) {
    Error error;
    auto staged = ZEDataContainer::tempContainerWithIdentifier<ZEDataContainer>(
        "com.example.harbor", 2, &error);
    if (!staged || !staged->makeContainerLiveWithError(&error)) {
        printError("error", error);
        return 1;
    }
    Value mark("harbored");
    Value other("kept");
    staged->container()->setInfoValue(&mark, kZESafeHarborInfoKey, nullptr);
    staged->container()->setInfoValue(&other, "com.example.other", nullptr);
    auto harbor = ZEDataContainer::containerWithIdentifier<ZEDataContainer>("com.example.harbor", 2,
                                                                            false, nullptr, &error);
    print("status", harbor ? harbor->status() : 0);
    print("live", harbor && harbor->makeContainerLiveWithError(&error));
    print("status-after", harbor ? harbor->status() : 0);
    auto info = harbor->container()->info().value_or(platform::Dictionary());
    print("mark-left", info.count(kZESafeHarborInfoKey));
    print("other-left", info.count("com.example.other"));
    // Protection class: 3 until one is stored.
    print("protection", harbor->contentProtectionClass());
    print("protection-again", harbor->contentProtectionClass());
    harbor->setContentProtectionClass(4);
    auto reread = ZEDataContainer::containerWithIdentifier<ZEDataContainer>("com.example.harbor", 2,
                                                                            false, nullptr, &error);
    print("protection-stored", reread ? reread->contentProtectionClass() : 0);
    print("bad-reason", staged->makeContainerLiveReplacingContainer(nullptr, 1, &error));
    printError("bad-reason-error", error);
    return 0;
}

// A safe harbor the app's data container look-up finds is not that call's to make live or
// destroy: it comes back as it was.
int foundHarbor(const std::vector<std::string>& args) {
    Error error;
    auto staged = ZEDataContainer::tempContainerWithIdentifier<ZEDataContainer>(
        "com.velbin.harbored", 2, &error);
    if (!staged || !staged->makeContainerLiveWithError(&error)) {
        printError("error", error);
        return 1;
    }
    Value mark("harbored");
    staged->container()->setInfoValue(&mark, kZESafeHarborInfoKey, nullptr);
    auto app = executableBundle(args.at(0));
    bool created = true;
    auto data = app ? app->dataContainerCreatingIfNeeded(true, true, &created, &error) : nullptr;
    print("found", data ? 1 : 0);
    print("created", created);
    auto harbor = ZEDataContainer::containerWithIdentifier<ZEDataContainer>(
        "com.velbin.harbored", 2, false, nullptr, &error);
    print("status", harbor ? harbor->status() : 0);
    auto info = harbor ? harbor->container()->info().value_or(platform::Dictionary())
                       : platform::Dictionary();
    print("mark-left", info.count(kZESafeHarborInfoKey));
    return 0;
}

// Reason 1 replacing a live app bundle container posts the demotion; other classes do not.
int demotion(const std::vector<std::string>&) {
    std::mutex mutex;
    std::vector<platform::Dictionary> posts;
    int token = 0;
    auto queue = platform::dispatch::Queue::serial("probe.demotion");
    platform::notify::registerWithUserInfo(
        kZEDemotionCompleteNotification, queue,
        [&](const std::string&, const platform::Dictionary& userInfo) {
            std::lock_guard lock(mutex);
            posts.push_back(userInfo);
        },
        &token);
    Error error;
    for (uint64_t contentClass : {3, 1}) {
        std::string id = contentClass == 1 ? "com.example.demoted" : "com.example.plugin";
        auto old = ZEContainer::tempContainerWithIdentifier(id, contentClass, &error);
        if (!old || !old->makeContainerLiveWithError(&error)) {
            printError("error", error);
            return 1;
        }
        auto replacement = ZEContainer::tempContainerWithIdentifier(id, contentClass, &error);
        print("replaced",
              replacement && replacement->makeContainerLiveReplacingContainer(old, 1, &error));
        print("replacement-status", replacement ? replacement->status() : 0);
    }
    // The post reaches the hub and comes back; the other class posted nothing before it.
    platform::notify::postWithUserInfo("com.example.probe.fence", {});
    platform::notify::waitForPost("com.example.probe.fence", std::chrono::seconds(0));
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(mutex);
            if (!posts.empty())
                break;
        }
        platform::notify::waitForPost("com.example.never", std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex);
    print("posts", static_cast<long long>(posts.size()));
    for (const auto& userInfo : posts)
        print("post", Value(userInfo).description());
    return 0;
}

// All containers of an app: the options, and a group both the app and its extension name.
int allContainers(const std::vector<std::string>& args) {
    const std::string& appPath = args.at(0);
    Error error;
    auto none = ZEContainer::allContainersForIdentifier("com.example.groups", 0, &error);
    print("options-0", none ? static_cast<long long>(none->size()) : -1);
    auto required = ZEContainer::allContainersForIdentifier("com.example.nobundle", 4, &error);
    print("required", required ? 1 : 0);
    printError("required-error", error);

    auto container =
        ZEBundleContainer::tempAppBundleContainerWithIdentifier("com.example.groups", &error);
    auto bundle = executableBundle(appPath);
    if (!container || !bundle || !container->captureBundleByMoving(bundle, &error) ||
        !container->makeContainerLiveWithError(&error)) {
        printError("error", error);
        return 1;
    }
    platform::Dictionary groups{
        {"com.velbin.security.application-groups", platform::Array{"group.example.shared"}}};
    for (const char* id : {"com.example.groups", "com.example.groups.ext"}) {
        ZECodeSigningInfo info("probe", "probe", std::string(id), groups, false, false, false,
                               false);
        uint64_t stored = platform::containerclient::container_set_code_signing_info_for_identifier(
            id, info.dictionaryRepresentation(),
            {{"com.velbin.Hullkeeper.DataContainerClass",
              uint64_t(std::string(id).ends_with(".ext") ? 4 : 2)}});
        print("stored", static_cast<long long>(stored));
    }
    auto live = ZEBundleContainer::appBundleContainerWithIdentifier("com.example.groups", false,
                                                                    nullptr, &error);
    auto app = live ? live->bundle() : nullptr;
    print("bundle-found", app ? 1 : 0);
    if (!app)
        return 1;
    bool created = false;
    print("app-data", app->dataContainerCreatingIfNeeded(true, true, &created, &error) ? 1 : 0);
    auto extensions = app->addonKitBundlesSkippingPlatformValidation(true, &error);
    for (const auto& extension :
         extensions.value_or(std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>{})) {
        auto data = extension->dataContainerCreatingIfNeeded(true, true, &created, &error);
        print("ext-data-created", data && created);
        auto plugin = std::dynamic_pointer_cast<ZEPluginDataContainer>(data);
        print("ext-parent", plugin ? plugin->parentBundleID().value_or("-") : "-");
        auto again = extension->dataContainerCreatingIfNeeded(true, true, &created, &error);
        print("ext-again-created", again && created);
    }
    print("group-made",
          ZEGroupContainer::groupContainerWithIdentifier("group.example.shared", true, &error) ? 1
                                                                                               : 0);
    auto all = ZEContainer::allContainersForIdentifier("com.example.groups", 1 | 2 | 8, &error);
    if (!all) {
        printError("all-error", error);
        return 1;
    }
    for (const auto& c : *all)
        print("container", std::to_string(c->contentClass()) + " " + c->container()->identifier());
    return 0;
}

// The bundle container's metadata file and the store metadata.
int metadata(const std::vector<std::string>&) {
    Error error;
    auto staged =
        ZEBundleContainer::tempAppBundleContainerWithIdentifier("com.example.meta", &error);
    if (!staged || !staged->makeContainerLiveWithError(&error))
        return 1;
    auto record = staged->bundleMetadataWithError(&error);
    print("empty-record", record && *record == ZEBundleMetadata());
    record->installType = 7;
    staged->setBundleMetadata(record);
    print("saved", staged->saveBundleMetadataWithError(&error));
    auto live = ZEBundleContainer::appBundleContainerWithIdentifier("com.example.meta", false,
                                                                    nullptr, &error);
    auto reread = live ? live->bundleMetadataWithError(&error) : nullptr;
    print("reread-type", reread ? reread->installType : 0);
    platform::Data plist{'<', 'p', '/', '>'};
    print("cantrel", ZEBundleContainer::updateCantrelMetadataForAppWithIdentifier(
                         "com.example.meta", plist, &error));
    print("path", live->containerURL().path());
    return 0;
}

int cantrelFailure(const std::vector<std::string>&) {
    Error error;
    platform::Data plist{'x'};
    print("cantrel", ZEBundleContainer::updateCantrelMetadataForAppWithIdentifier(
                         "com.example.meta", plist, &error));
    printError("cantrel-error", error);
    return 0;
}

// A user app's data container that does not exist, unlogged.
int missingDataContainer(const std::vector<std::string>& args) {
    auto bundle = executableBundle(args.at(0));
    if (!bundle)
        return 1;
    Error error;
    print("found", bundle->dataContainerWithError(&error) ? 1 : 0);
    printError("error", error);
    return 0;
}

// The signing state: validated, then stored, read back (state 5) and not pushed again.
int signing(const std::vector<std::string>& args) {
    auto bundle = executableBundle(args.at(0));
    if (!bundle)
        return 1;
    Error error;
    auto info = bundle->codeSigningInfoByValidatingResources(false, false, false, false, &error);
    print("state", bundle->codeSignatureVerificationState());
    if (!info) {
        printError("error", error);
        struct stat st {};
        ::stat(bundle->executableURL().path().c_str(), &st);
        std::printf("mode %o\n", unsigned(st.st_mode & 07777));
        return 0;
    }
    print("pushed", bundle->updateQRVWithCodeSigningInfoWithError(&error));
    auto again = executableBundle(args.at(0));
    auto cached = again->codeSigningInfoByValidatingResources(false, false, false, false, &error);
    print("state-again", again->codeSignatureVerificationState());
    print("same", cached && *cached == *info);
    print("pushed-again", again->updateQRVWithCodeSigningInfoWithError(&error));
    auto fresh = again->codeSigningInfoByValidatingResources(false, false, true, false, &error);
    print("state-ignoring-cache", again->codeSignatureVerificationState());
    print("fresh", fresh ? 1 : 0);
    return 0;
}

// A placeholder's made-up record is stored with the placeholder option.
int placeholder(const std::vector<std::string>& args) {
    auto bundle = executableBundle(args.at(0));
    if (!bundle)
        return 1;
    Error error;
    auto info = bundle->codeSigningInfoByValidatingResources(false, false, false, false, &error);
    print("state", bundle->codeSignatureVerificationState());
    print("signer", info ? info->signerIdentity().value_or("-") : "-");
    print("entitlements",
          info && info->entitlements() ? Value(*info->entitlements()).description() : "-");
    print("pushed", info && bundle->updateQRVWithCodeSigningInfoWithError(&error));
    uint64_t code = 0;
    auto stored = platform::containerclient::container_copy_code_signing_info_for_identifier(
        bundle->identifier().value_or("").c_str(), &code);
    // crated keeps a placeholder's record from other callers.
    print("stored", stored ? Value(*stored).description() : std::to_string(code));
    return 0;
}

// Conflicts with installed data containers and with system-app identifiers.
int conflicts(const std::vector<std::string>& args) {
    Error error;
    auto taken = ZEDataContainer::containerWithIdentifier<ZEDataContainer>(args.at(1), 2, true,
                                                                           nullptr, &error);
    if (!taken || !taken->makeContainerLiveWithError(&error))
        return 1;
    auto plugin = executableBundle(args.at(0));
    if (!plugin)
        return 1;
    ZECodeSigningInfo info("probe", "probe", plugin->identifier(), platform::Dictionary{}, false,
                           false, false, false);
    print("vpn", plugin->hasNoConflictsWithOtherInstalledEntitiesForSigningInfo(info, &error));
    printError("vpn-error", error);
    print("vpn-message", error.localizedDescription());
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
        auto app = executableBundle(args[i]);
        if (!app)
            return 1;
        platform::Dictionary entitlements;
        if (args[i + 1] == "system")
            entitlements["com.velbin.private.security.system-application"] = true;
        ZECodeSigningInfo appInfo("probe", "probe", app->identifier(), entitlements, false, false,
                                  false, false);
        Error appError;
        bool ok = app->_hasNoConflictWithSystemAppsForSigningInfo(appInfo, &appError);
        print("system", app->identifier().value_or("") + " " + args[i + 1] + " " +
                            (ok ? "ok" : std::to_string(appError.code())));
    }
    return 0;
}

// A built-in framework whose executable is gone: 71, unlogged, asked again.
int missingFrameworkExecutable(const std::vector<std::string>& args) {
    auto framework = executableBundle(args.at(0));
    if (!framework)
        return 1;
    ::unlink(framework->executableURL().path().c_str());
    for (int i = 0; i < 2; ++i) {
        Error error;
        framework->codeSigningInfoByValidatingResources(false, false, false, false, &error);
        printError("error", error);
        print("state", framework->codeSignatureVerificationState());
    }
    return 0;
}

// Each bundle's new data container gets the class its entitlements ask for.
int protection(const std::vector<std::string>& args) {
    for (const std::string& path : args) {
        auto bundle = executableBundle(path);
        if (!bundle)
            return 1;
        Error error;
        auto container = bundle->dataContainerCreatingIfNeeded(true, true, nullptr, &error);
        if (!container) {
            printError("error", error);
            return 1;
        }
        ZEContainerProtectionManager::defaultManager().setDataProtectionOnDataContainer(
            container, *bundle, false);
        // The completion has run once the library's queue is past it.
        platform::containerclient::containerClientQueue()->sync([] {});
        auto stored =
            container->container()->infoValueForKey(kZEContentProtectionClassKey, nullptr);
        print("class", bundle->identifier().value_or("") + " " +
                           (stored && stored->isInteger() ? std::to_string(stored->asInt())
                                                          : std::string("-")));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::map<std::string, std::function<int(const std::vector<std::string>&)>> scenarios = {
        {"lookup", lookupAndCreate},
        {"safe-harbor", safeHarbor},
        {"found-harbor", foundHarbor},
        {"demotion", demotion},
        {"all-containers", allContainers},
        {"metadata", metadata},
        {"cantrel-failure", cantrelFailure},
        {"missing-data-container", missingDataContainer},
        {"signing", signing},
        {"placeholder", placeholder},
        {"conflicts", conflicts},
        {"missing-framework-executable", missingFrameworkExecutable},
        {"protection", protection},
    };
    if (argc < 2 || !scenarios.count(argv[1])) {
        std::fprintf(stderr, "usage: zebundles_probe <scenario> [arguments]\n");
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    return scenarios.at(argv[1])(args);
}
