#include "appinstall/FRYLaunchEventHandler.h"

#include "appinstall/FRYLog.h"
#include "platform/svcmgr/EventStream.h"

namespace appinstall {

namespace svcmgr = platform::svcmgr;
using platform::Dictionary;
using platform::Value;

static const std::string* eventName(const Dictionary& event) {
    return platform::get<std::string>(event, svcmgr::kEventNameKey);
}

FRYLaunchEventHandler::FRYLaunchEventHandler(std::shared_ptr<FRYRunbookWatcher> watcher,
                                             std::shared_ptr<FRYAppListSyncing> syncConnection)
    : watcher_(std::move(watcher)), syncConnection_(std::move(syncConnection)) {}

void FRYLaunchEventHandler::handleRegistryEvent(const Dictionary& event) {
    const std::string* name = eventName(event);
    if (!name)
        return;
    auto found = event.find(svcmgr::kEventUserInfoKey);
    if (found == event.end() || found->second.isNull()) {
        FRYLog(kFRYLogLevelError, __func__, "Didn't get any user info from event");
        return;
    }
    if (!found->second.isDictionary()) {
        FRYLog(kFRYLogLevelError, __func__, "User info was not a dictionary");
        return;
    }
    // Launch events already carry property-list values: there is nothing to convert.
    const Dictionary& userInfo = found->second.asDictionary();
    FRYLog(kFRYLogLevelDebug, __func__, "Got notification %s with userInfo %@", *name,
           found->second);
    if (*name == kFRYApplicationRegisteredNotification) {
        if (watcher_)
            watcher_->applicationInstalledWithUserInfoDictionary(userInfo);
    } else if (*name == kFRYApplicationUnregisteredNotification) {
        if (watcher_)
            watcher_->applicationUninstalledWithUserInfoDictionary(userInfo);
    } else {
        FRYLog(kFRYLogLevelError, __func__, "Got unknown notification name: %s", *name);
    }
}

void FRYLaunchEventHandler::handleProfileEvent(const Dictionary& event) {
    const std::string* name = eventName(event);
    if (!name || *name != kFRYProfileInstalledNotification)
        return;
    if (syncConnection_)
        syncConnection_->noteProfileAdded();
}

void FRYLaunchEventHandler::registerRegistryStream(
    const std::shared_ptr<FRYLaunchEventHandler>& handler,
    const std::shared_ptr<platform::dispatch::Queue>& eventQueue) {
    svcmgr::setEventStreamHandler(
        kFRYDistributedEventStream, eventQueue,
        [handler](const Dictionary& event) { handler->handleRegistryEvent(event); });
}

void FRYLaunchEventHandler::registerProfileStream(
    const std::shared_ptr<FRYLaunchEventHandler>& handler,
    const std::shared_ptr<platform::dispatch::Queue>& eventQueue) {
    svcmgr::setEventStreamHandler(
        kFRYNotifyEventStream, eventQueue,
        [handler](const Dictionary& event) { handler->handleProfileEvent(event); });
}

} // namespace appinstall
