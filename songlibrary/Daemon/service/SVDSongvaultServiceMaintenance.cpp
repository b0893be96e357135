// The service's settings, language resources, device shared library, index and maintenance
// requests, and the scheduled work start() sets up: the launch events, the maintenance
// activity and the purge controller.
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3LanguageResourceManager.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRTUBETransaction.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/Notify.h"
#include "platform/svcmgr/Activity.h"
#include "platform/svcmgr/EventStream.h"
#include "platform/workspace/RNApplicationProxy.h"
#include "platform/workspace/RNApplicationWorkspace.h"
#include "songlibrary/Daemon/maintenance/SVDMaintenanceTasksOperation.h"
#include "songlibrary/Daemon/purge/SVDHoardpurgeController.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVDSongvaultService.h"
#include "songlibrary/Daemon/service/SVDSongvaultServiceError.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

namespace songvaultd {

using platform::Dictionary;
using platform::Value;
using platform::mediaservices::JTRTUBETransaction;
namespace medialib = platform::medialib;
namespace svcmgr = platform::svcmgr;

namespace {

// The bundle identifiers that updateGlimraIndex accepts; any other is answered with code 1001.
constexpr const char* kIndexedApps[] = {"com.velbin.Music", "com.velbin.videos"};

const platform::log::Logger& serviceLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryService);
}

// An exact, case-sensitive match. A missing bundle ID gives false, so true also tells the caller
// that the optional may be dereferenced.
bool isIndexedApp(const std::optional<std::string>& bundleID) {
    for (const char* app : kIndexedApps)
        if (bundleID && *bundleID == app)
            return true;
    return false;
}

// An identifier without an application proxy counts as not installed.
bool isInstalled(const std::string& bundleID) {
    auto proxy = platform::workspace::applicationProxyForIdentifier(bundleID);
    return proxy && proxy->isInstalled();
}

} // namespace

// Reads one option, the SQLite profiling level, and applies it to the connection pool of each
// library the service holds at this moment. Missing options count as an empty dictionary, and a
// request without the level changes nothing yet still succeeds.
void SVDSongvaultService::setOptions(const std::optional<Dictionary>& options, SuccessReply reply) {
    JTRTUBETransaction keepAlive("Setting media library options.");
    const Dictionary given = options.value_or(Dictionary{});
    if (auto level = platform::get<int64_t>(given, SVSongvaultServiceOptionSQLiteProfilingLevelKey))
        for (const auto& library : allSongvaults())
            library->connectionPool().setConnectionsProfilingLevel(int(*level));
    reply(true, std::nullopt);
    keepAlive.end();
}

void SVDSongvaultService::getLanguageResources(LanguageResourcesReply reply) {
    serviceLog().notice("Received language resources request from %{public}@",
                        currentTUBEClient()->name());
    auto keepAlive = std::make_shared<JTRTUBETransaction>("Get language resouces");
    idleTimer_.reset();
    // The fetch reports through a callback that may outlive this call, so the reply and the
    // keep-alive are both shared with it.
    auto answer = std::make_shared<LanguageResourcesReply>(std::move(reply));
    medialib::SV3LanguageResourceManager::sharedResourceManager()
        .fetchLanguageResourcesWithCompletion(
            [answer, keepAlive](const medialib::SV3LanguageResources& resources) {
                (*answer)(resources, std::nullopt);
                keepAlive->end();
            });
}

void SVDSongvaultService::getDeviceSharedLibraryPath(PathReply reply) {
    reply(deviceSharedLibraryPath_.path());
}

// The path is stored and announced as the caller gave it; the host path that admission returns
// serves only as the test.
void SVDSongvaultService::setDeviceSharedLibraryPath(const std::optional<std::string>& path,
                                                     SuccessReply reply) {
    serviceLog().notice("Received request to set new device shared library to path %{public}@",
                        path.value_or("(null)"));
    if (!admittedPath(path, "a device shared library", reply))
        return;
    // The notification goes out only when setPath returns true, and before the reply. The caller
    // gets success in both cases.
    if (deviceSharedLibraryPath_.setPath(*path))
        platform::notify::postWithUserInfo(
            SV3LibraryManagerDeviceSharedLibraryDidChangeDistributedNotification,
            Dictionary{{SV3LibraryManagerNewDeviceSharedLibraryPathKey, Value(*path)}});
    reply(true, std::nullopt);
}

// Turns an index request into a database operation after three checks, of which the first to fail
// answers: unknown bundle ID (1001), app not installed (1003), empty identifier list (1002). Their
// order matters, because the later ones dereference the bundle ID that the first has shown to be
// present.
void SVDSongvaultService::updateGlimraIndex(const std::optional<platform::Array>& identifiers,
                                            const std::optional<std::string>& bundleID,
                                            SuccessReply reply) {
    if (!isIndexedApp(bundleID)) {
        serviceLog().error("Failed to process request to update glimra index – invalid bundle id");
        reply(false, songvaultServiceError(SVDSongvaultServiceErrorInvalidBundleID));
        return;
    }
    if (!isInstalled(*bundleID)) {
        serviceLog().error("Failed to process request to update glimra index – removed system app");
        reply(false, songvaultServiceError(SVDSongvaultServiceErrorRemovedApp));
        return;
    }
    // An absent list and an empty one differ: the first asks for the whole app, the second is an
    // error.
    if (identifiers && identifiers->empty()) {
        serviceLog().error("Failed to process request to update glimra index for bundle ID "
                           "%{public}@ – searchable items identifiers array has zero entries",
                           *bundleID);
        reply(false, songvaultServiceError(SVDSongvaultServiceErrorEmptyIdentifiers));
        return;
    }
    serviceLog().notice("Received valid request to update glimra index for bundle ID %{public}@",
                        *bundleID);
    // The identifiers key is left out altogether when no list was given, which is how a whole-app
    // request is told apart further on.
    Dictionary attributes{{medialib::SVDatabaseOperationAttributeBundleIDKey, Value(*bundleID)}};
    if (identifiers)
        attributes[medialib::SVDatabaseOperationAttributeEntityURLsArrayKey] = Value(*identifiers);
    // The path is turned into a device path because performDatabaseOperation puts it through
    // admission like a client's. With priority 0 and read-only true, the request never suspends
    // imports. It names no transaction, so it is validated first.
    Dictionary options{
        {medialib::SVDatabaseOperationOptionDatabasePathKey,
         Value(platform::devicePathOf(medialib::SV3Tunestack::sharedLibraryDatabasePath()))},
        {medialib::SVDatabaseOperationOptionPriorityLevelKey, Value(int64_t(0))},
        {medialib::SVDatabaseOperationOptionReadOnlyKey, Value(true)},
        {medialib::SVDatabaseOperationOptionEnqueueSerially, Value(true)}};
    performDatabaseOperation(5, std::move(attributes), std::move(options), std::move(reply));
}

// Admission is checked here, although the next method checks it again, because that one merely
// logs a refused path and still reports success. A client would otherwise not learn of the
// refusal.
void SVDSongvaultService::performMaintenanceTasks(const std::optional<std::string>& path,
                                                  SuccessReply reply) {
    if (!admittedPath(path, "maintenance", reply))
        return;
    // The completion is a std::function, whose target must be copyable, so the reply is held
    // through a shared pointer.
    auto answer = std::make_shared<SuccessReply>(std::move(reply));
    performMaintenanceOnDatabaseAtPath(
        path, nullptr,
        [answer](bool ok, const platform::tube::MaybeError& error) { (*answer)(ok, error); });
}

// Without a path, the device shared library as set at this moment is used. For example, a run of
// the maintenance activity after setDeviceSharedLibraryPath has stored a new path works on that
// new one.
void SVDSongvaultService::performMaintenanceOnDatabaseAtPath(
    const std::optional<std::string>& path, std::shared_ptr<svcmgr::Activity> activity,
    ValidationCompletion completion) {
    serviceLog().notice("Maintenance activity triggered.");
    const std::string devicePath = path.value_or(deviceSharedLibraryPath_.path());
    auto hostPath = mediaLibraryPath_.admit(devicePath);
    if (!hostPath)
        serviceLog().error("No maintenance for the library at %{public}@: outside the media "
                           "library",
                           devicePath);
    // A refused path still yields an operation, with a null library, so the completion, the
    // keep-alive and the activity take the same route as in a normal run.
    auto operation = SVDMaintenanceTasksOperation::initWithLibrary(
        hostPath ? songvaultForPath(*hostPath) : nullptr, std::move(activity));
    auto keepAlive = std::make_shared<JTRTUBETransaction>("Maintenance of " + devicePath);
    // Runs when the operation finishes. The completion may be null, as it is for the scheduled
    // activity, and the keep-alive ends after it.
    operation->setCompletionBlock([completion, keepAlive] {
        if (completion)
            completion(true, std::nullopt);
        keepAlive->end();
    });
    environment_.queues.maintenance->addOperation(operation);
}

void SVDSongvaultService::setupNotifyEventHandlers() {
    svcmgr::setEventStreamHandler(
        kSVDLaunchEventStream, platform::dispatch::mainQueue(), [](const Dictionary& event) {
            // An event without a name, or with an empty one, is dropped, since the name is what
            // gets posted.
            const auto name = platform::getOr<std::string>(event, svcmgr::kEventNameKey, "");
            if (name.empty())
                return;
            serviceLog().notice("Posting launch event %{public}@ in the daemon", name);
            platform::notify::NotificationCenter::defaultCenter().post(name);
        });
}

// The handler holds the service weakly, as the service itself owns the activity and a strong
// pointer could keep both alive. A shared pointer must already own the service: inside the
// constructor the weak pointer would be empty and the handler would do nothing.
void SVDSongvaultService::setupActivityHandlers() {
    std::weak_ptr<SVDSongvaultService> weak = weak_from_this();
    maintenanceActivity_ = svcmgr::registerActivity(
        kSVDMaintenanceActivityName, svcmgr::kActivityCheckIn, platform::dispatch::globalQueue(),
        [weak](svcmgr::Activity& activity) {
            auto self = weak.lock();
            if (!self || activity.state() != svcmgr::ActivityState::Run)
                return;
            // The run goes on on the maintenance queue, which ends it.
            activity.setState(svcmgr::ActivityState::Continue);
            // Passes shared ownership of the activity along, because the operation goes on after
            // this handler returns.
            self->performMaintenanceOnDatabaseAtPath(std::nullopt, activity.shared_from_this(),
                                                     nullptr);
        });
}

// Gives the controller the library at the path in force when this runs, or null if that path is
// not admitted.
void SVDSongvaultService::setupHoardpurgeController() {
    auto hostPath = mediaLibraryPath_.admit(deviceSharedLibraryPath_.path());
    hoardpurgeController_ =
        SVDHoardpurgeController::initWithLibrary(hostPath ? songvaultForPath(*hostPath) : nullptr);
}

} // namespace songvaultd
