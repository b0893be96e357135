// The sync connection over the platform: the sync service's messenger, the registry and
// install coordination, the profile store, preferences, the keybag and notifications.
#include "appinstall/FRYWristelSyncConnection.h"

#include "appinstall/FRYHOPMessaging.h"
#include "appinstall/FRYInstallerEnvironment.h"
#include "appinstall/FRYWristelApplicationInstaller.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Clock.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/JQVError.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/notify/Notify.h"
#include "platform/workspace/OWInitiatingAppInstallCoordinator.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <mutex>

namespace appinstall {

namespace ws = platform::workspace;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

// Hands the messenger's deliveries to the connection.
class MessengerDelegate final : public FRYHOPMessagingDelegate {
public:
    explicit MessengerDelegate(std::weak_ptr<FRYWristelSyncConnection> connection) : connection_(std::move(connection)) {}
    void incomingMessage(const FRYHOPMessage& message, const std::string& fromDevice) override {
        if (auto connection = connection_.lock())
            connection->incomingMessage(message, fromDevice);
    }

private:
    std::weak_ptr<FRYWristelSyncConnection> connection_;
};

FRYSyncProfile profileEntry(const JQVProfileRef& profile, const std::string& udid) {
    FRYSyncProfile entry;
    entry.uuid = JQVProvisioningProfileGetUUID(profile);
    entry.name = JQVProvisioningProfileGetName(profile);
    entry.expiration = JQVProvisioningProfileGetExpirationDate(profile);
    entry.entitlements = JQVProfileGetValue(profile, platform::jqv::kProfileEntitlementsKey);
    const auto now = platform::Date::fromSystemClock(platform::Clock::wallNow());
    entry.valid = JQVProvisioningProfileCheckValidity(profile, udid, now) == 0;
    return entry;
}

void addMessenger(FRYSyncEnvironment& env, const std::shared_ptr<FRYHOPMessaging>& messenger) {
    constexpr double kTimeout = 30.0;
    env.send = [messenger](const Dictionary& message, int32_t priority, const std::string& description,
                           FRYSyncEnvironment::ReplyHandler handler) {
        FRYHOPMessaging::ReplyHandler reply;
        if (handler)
            reply = [handler](const std::optional<FRYHOPMessage>& message, const std::optional<Error>& error) {
                handler(message ? std::optional<Dictionary>(message->message()) : std::nullopt, error);
            };
        messenger->sendMessage(message, std::nullopt, priority, kTimeout, description, std::move(reply));
    };
    env.respond = [messenger](const Dictionary& response, const FRYHOPMessage& to, int32_t priority,
                              const std::string& description) {
        messenger->sendResponse(response, to, priority, kTimeout, description);
    };
}

} // namespace

FRYSyncEnvironment FRYSyncEnvironment::platformEnvironment() {
    FRYSyncEnvironment env;
    env.enumerateBundles = [](int64_t type, const ProxyBlock& block) {
        ws::RNApplicationWorkspace::defaultWorkspace().enumerateBundlesOfType(type, block);
    };
    env.applicationProxy = [](const std::string& bundleID) {
        return ws::RNApplicationWorkspace::defaultWorkspace().applicationProxyForIdentifier(bundleID);
    };
    env.uninstallApplication = [](const std::string& bundleID, const Dictionary& options, Error* error) {
        return ws::RNApplicationWorkspace::defaultWorkspace().uninstallApplication(bundleID, Value(options), error, {});
    };
    env.uninstallApp = [](const std::string& bundleID, std::function<void(std::optional<Error>)> completion) {
        ws::OWAppInstallCoordinator::uninstallAppWithBundleID(bundleID, false, completion);
    };
    env.installProfile = [](const platform::Data& bytes, std::optional<std::string>* uuid) -> std::optional<uint32_t> {
        JQVProfileRef profile = JQVProfileCreateWithData(bytes);
        if (!profile)
            return std::nullopt;
        *uuid = JQVProvisioningProfileGetUUID(profile);
        return JQVInstallProvisioningProfile(profile);
    };
    env.removeProfile = [](const std::string& uuid) { return JQVRemoveProvisioningProfile(uuid); };
    env.enumerateProfiles = [](const ProfileBlock& block) {
        const auto answer = QDCopyAnswer("UniqueDeviceID");
        const std::string udid = answer && answer->isString() ? answer->asString() : std::string();
        return JQVEnumerateInstalledProvisioningProfiles(
            [&](const JQVProfileRef& profile) { block(profileEntry(profile, udid)); });
    };
    env.profileErrorString = [](uint32_t code) { return JQVCopyErrorStringForErrorCode(code); };
    const FRYInstallerEnvironment installer = FRYInstallerEnvironment::platformEnvironment();
    env.setAppValueWithContainer = installer.setAppValueWithContainer;
    env.appSynchronizeWithContainer = installer.appSynchronizeWithContainer;
    env.unlockedSinceBoot = [] { return QLVDeviceUnlockedSinceBoot() == 1; };
    env.registerLockStatus = [](const std::shared_ptr<platform::dispatch::Queue>& queue, std::function<void()> handler) {
        int token = 0;
        if (notify_register_dispatch(platform::keybagclient::kLockvaultLockStatusNotifyToken, &token, queue,
                                     [handler](int) { handler(); }) != 0)
            return 0;
        return token;
    };
    env.cancelRegistration = [](int token) { notify_cancel(token); };
    env.post = [](const char* name) { notify_post(name); };
    env.downloadAndInstallApplication = [](const std::string& bundleID) {
        return FRYWristelApplicationInstaller::sharedApplicationInstaller()->downloadAndInstallApplicationWithBundleID(
            bundleID);
    };
    return env;
}

std::shared_ptr<FRYWristelSyncConnection> FRYWristelSyncConnection::sharedSyncConnection() {
    static std::once_flag once;
    static std::shared_ptr<FRYWristelSyncConnection> shared;
    static std::shared_ptr<MessengerDelegate> delegate;
    std::call_once(once, [] {
        auto messenger = FRYHOPMessaging::messagerWithHOPServiceName(kFRYSyncServiceName);
        if (!messenger)
            return;
        FRYSyncEnvironment env = FRYSyncEnvironment::platformEnvironment();
        addMessenger(env, messenger);
        shared = create(std::move(env));
        delegate = std::make_shared<MessengerDelegate>(shared);
        messenger->setDelegate(delegate);
        shared->resume();
    });
    return shared;
}

} // namespace appinstall
