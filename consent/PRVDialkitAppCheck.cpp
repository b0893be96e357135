#include "consent/PRVDialkitAppCheck.h"

#include "consent/PRVDSyncController.h"
#include "consent/PRVDSyncSession.h"
#include "consent/PRVLog.h"
#include "consent/sync/PRVDSyncRequestAccessAction.h"
#include "platform/bundle/BQBundle.h"
#include "platform/extensionhost/GJManager.h"

#include <cerrno>
#include <sys/stat.h>

namespace grantd {

namespace {

using platform::extensionhost::GJManagerPlugInPathKey;
using platform::fs::FileURL;

enum class Placeholder { Found, Missing, Failed };

const platform::Value* valueOf(const platform::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

// The extension point of the plug-in's own Info.plist: none (with its log) when the bundle is
// unusable, answering 1 in *answer.
std::optional<std::string> extensionPointOf(const platform::Dictionary& plugin, int* answer) {
    const platform::Value* path = valueOf(plugin, GJManagerPlugInPathKey);
    if (!path || !path->isString() || path->asString().empty()) {
        PRVSyncLog().error("client.plugin[GJManagerPlugInPathKey] fails to create URL; plugin info: "
                           "%{public}@",
                           platform::Value(plugin).description());
        *answer = 1;
        return std::nullopt;
    }
    FileURL url = FileURL::fileURLWithPath(path->asString(), true);
    BQBundleRef bundle = _BQBundleCreateUnique(url);
    if (!bundle) {
        PRVSyncLog().error("_BQBundleCreateUnique(plugin_url: %{public}@) fails.", url.path());
        *answer = 1;
        return std::nullopt;
    }
    const platform::Value* extension = BQBundleGetValueForInfoDictionaryKey(bundle, "JXExtension");
    if (!extension || !extension->isDictionary()) {
        PRVSyncLog().error("plugin_unique_bundle does not have a \"JXExtension\" key in its Info.plist.");
        *answer = 1;
        return std::nullopt;
    }
    const platform::Value* point = valueOf(extension->asDictionary(), "JXExtensionPointIdentifier");
    return point && point->isString() ? point->asString() : std::string("(null)");
}

Placeholder lookForPlaceholder(const Client& client, const std::string& path) {
    struct stat st {};
    errno = 0;
    if (::stat(path.c_str(), &st) == 0)
        return Placeholder::Found;
    const int error = errno;
    const std::string who = client.client().value_or("(null)");
    if (error == ENOENT) {
        PRVSyncLog().info("Dialkit client(%@/[%d]) has no placeholder at: %s. Prompt on companion.", who,
                          int(client.pid()), path);
        return Placeholder::Missing;
    }
    PRVSyncLog().error("Dialkit client(%@/[%d]) stat() for placeholder at: %s, fails: %d.", who,
                       int(client.pid()), path, error);
    return Placeholder::Failed;
}

int askThePhone(const Client& client, const std::string& service, PRVDSyncController& controller) {
    PRVDSyncSession session(controller.shared_from_this());
    auto request = std::make_shared<PRVDSyncRequestAccessAction>(service, std::nullopt, client.client(),
                                                                 client.client_type());
    PRVSyncLog().debug("About to create a PRVDSyncSession for requestAccessAction: %@",
                       request->description());
    const uint64_t answer = session.performRequestAccessAction(request);
    if (answer == PRVDSyncSession::ReQuery)
        PRVSyncLog().debug("[syncSession performRequestAccessAction:requestAccessAction] returns ReQuery.");
    else if (answer == PRVDSyncSession::Denied)
        PRVSyncLog().debug("[syncSession performRequestAccessAction:requestAccessAction] returns Denied.");
    else
        PRVSyncLog().debug("[syncSession performRequestAccessAction:requestAccessAction] returns Unknown "
                           "(continue processing).");
    return int(answer);
}

} // namespace

int grantd_sync_slave_handle_dialkit_app(const Client& client, const std::string& service,
                                         const PRVServiceAttributes& attributes,
                                         std::optional<std::string>* usage,
                                         PRVDSyncControllerInterface* sync) {
    usage->reset();
    auto* controller = dynamic_cast<PRVDSyncController*>(sync);
    if (!controller || !controller->isSyncingEnabled())
        return 0;
    if (!client.plugin())
        return 0;
    if (attributes.purposeKey.empty())
        return 0;
    int answer = 0;
    auto point = extensionPointOf(*client.plugin(), &answer);
    if (!point)
        return answer;
    if (*point != kPRVDialkitExtensionPoint) {
        PRVSyncLog().info("Client [%d](%s) is not a Dialkit plugin; JXExtensionPointIdentifier is: %@",
                          int(client.pid()),
                          client.bundle() ? BQBundleCopyBundleURL(client.bundle()).path() : std::string(),
                          *point);
        return 0;
    }
    if (!client.bundle()) {
        PRVSyncLog().error("Dialkit PlugIn does not have a containing app bundle. client pid: %d, "
                           "plugin: %{public}@",
                           int(client.pid()), platform::Value(*client.plugin()).description());
        return 1;
    }
    const FileURL placeholderURL = BQBundleCopyBundleURL(client.bundle())
                                       .URLByDeletingLastPathComponent()
                                       .URLByAppendingPathComponent(kPRVCompanionPlaceholderName, true);
    const std::string path = placeholderURL.path();
    switch (lookForPlaceholder(client, path)) {
    case Placeholder::Failed:
        return 1;
    case Placeholder::Missing:
        return askThePhone(client, service, *controller);
    case Placeholder::Found:
        break;
    }
    BQBundleRef placeholder = _BQBundleCreateUnique(placeholderURL);
    if (!placeholder) {
        PRVSyncLog().error("_BQBundleCreateUnique(companionAppPlaceHolderBundleURL: %{public}@) fails.",
                           path);
        return 1;
    }
    const std::string key(attributes.purposeKey);
    const platform::Value* text = BQBundleGetValueForInfoDictionaryKey(placeholder, key);
    if (text && text->isString()) {
        *usage = text->asString();
        PRVSyncLog().info("Dialkit App[%d], placeholder: (%s) for key:%s, usage string: '%@'",
                          int(client.pid()), path, key, text->asString());
        return 0;
    }
    PRVSyncLog().info("Dialkit App[%d], placeholder: (%s) has no usage key:%s, client; prompt on companion.",
                      int(client.pid()), path, key);
    return askThePhone(client, service, *controller);
}

} // namespace grantd
