#include "calendarsync/JAVMutatorListener.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVStartListener.h"
#include "calendarsync/JAVRPCEndpoint.h"
#include "calendarsync/ZULObfuscate.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ExportedObject.h"
#include "platform/tube/Peer.h"

using platform::Array;
using platform::tube::ArgType;
using platform::tube::ExportedObject;
using platform::tube::Method;
using platform::tube::ReplyCallback;

namespace {

using String = JAVRPCEndpoint::String;

String stringAt(const Array& a, size_t i) {
    return a.at(i).isString() ? String(a.at(i).asString()) : std::nullopt;
}

// What a log line shows of a string that may be null.
std::string shown(const String& s) { return s.value_or("(null)"); }

std::shared_ptr<ExportedObject> endpointFor(std::shared_ptr<JAVRPCEndpoint> rpc) {
    std::map<std::string, ExportedObject::Handler> handlers;
    handlers["setParticipantStatus:span:storeId:eventId:"] = [rpc](const Array& a, ReplyCallback) {
        JAVDaemonLog().notice("storeID: %@ eventID: %@", shown(stringAt(a, 2)), shown(stringAt(a, 3)));
        rpc->sendSetParticipantStatus(int32_t(a[0].asInt()), int32_t(a[1].asInt()), stringAt(a, 2),
                                      stringAt(a, 3));
    };
    handlers["setCompleted:calendarName:title:externalIdentifier:"] = [rpc](const Array& a,
                                                                            ReplyCallback) {
        JAVDaemonLog().notice("calendar: '%{public}@' reminder: '%{public}@' externalId: %@",
                              shown(ZULObfuscate(stringAt(a, 1))), shown(ZULObfuscate(stringAt(a, 2))),
                              shown(stringAt(a, 3)));
        rpc->sendSetCompleted(a[0].asBool(), stringAt(a, 1), stringAt(a, 2), stringAt(a, 3));
    };
    handlers["setReminderAlarmSnooze:calendarName:title:externalIdentifier:alarmIdentifier:"] =
        [rpc](const Array& a, ReplyCallback) {
        JAVDaemonLog().notice("time:%.1f calendar: '%{public}@' reminder: '%{public}@' externalId: %@",
                              a[0].asDouble(), shown(ZULObfuscate(stringAt(a, 1))),
                              shown(ZULObfuscate(stringAt(a, 2))), shown(stringAt(a, 3)));
        rpc->sendSetReminderAlarmSnooze(a[0].asDouble(), stringAt(a, 1), stringAt(a, 2),
                                        stringAt(a, 3), stringAt(a, 4));
    };
    handlers["setEventAlarmSnooze:calendarName:storeId:eventId:alarmIdentifier:"] =
        [rpc](const Array& a, ReplyCallback) {
        JAVDaemonLog().notice("time:%.1f calendar: '%{public}@' storeId: %@ eventID: %@",
                              a[0].asDouble(), shown(ZULObfuscate(stringAt(a, 1))),
                              shown(stringAt(a, 2)), shown(stringAt(a, 3)));
        rpc->sendSetEventAlarmSnooze(a[0].asDouble(), stringAt(a, 1), stringAt(a, 2), stringAt(a, 3),
                                     stringAt(a, 4));
    };
    handlers["deleteEventId:title:start:inCalendarId:title:inSource:span:"] =
        [rpc](const Array& a, ReplyCallback) {
        JAVDaemonLog().notice("Delete for storeId: %@ calendarId: %@ eventId: %@",
                              shown(stringAt(a, 5)), shown(stringAt(a, 3)), shown(stringAt(a, 0)));
        rpc->sendDeleteEvent(stringAt(a, 0), stringAt(a, 1), a[2].asDouble(), stringAt(a, 3),
                             stringAt(a, 4), stringAt(a, 5), int32_t(a[6].asInt()));
    };
    return std::make_shared<ExportedObject>(std::move(handlers));
}

} // namespace

std::shared_ptr<const platform::tube::Interface> JAVMutatorListener::remoteMutatorDaemonInterface() {
    static const auto interface = [] {
        const auto s = platform::tube::nullable(ArgType::String);
        return platform::tube::Interface::withProtocol(
            "JAVRemoteMutatorDaemonInterface",
            {Method::oneWay("setParticipantStatus:span:storeId:eventId:",
                            {ArgType::Integer, ArgType::Integer, s, s}),
             Method::oneWay("setCompleted:calendarName:title:externalIdentifier:",
                            {ArgType::Bool, s, s, s}),
             Method::oneWay("setReminderAlarmSnooze:calendarName:title:externalIdentifier:alarmIdentifier:",
                            {ArgType::Double, s, s, s, s}),
             Method::oneWay("setEventAlarmSnooze:calendarName:storeId:eventId:alarmIdentifier:",
                            {ArgType::Double, s, s, s, s}),
             Method::oneWay("deleteEventId:title:start:inCalendarId:title:inSource:span:",
                            {s, s, ArgType::Double, s, s, s, ArgType::Integer})});
    }();
    return interface;
}

std::shared_ptr<JAVMutatorListener>
JAVMutatorListener::initWithEndpoint(std::shared_ptr<JAVRPCEndpoint> endpoint) {
    std::shared_ptr<JAVMutatorListener> self(new JAVMutatorListener());
    self->rpcEndpoint_ = std::move(endpoint);
    self->listener_ = JAVStartListener(kService, self);
    return self;
}

JAVMutatorListener::~JAVMutatorListener() {
    if (listener_)
        listener_->cancel();
}

bool JAVMutatorListener::shouldAcceptNewConnection(
    platform::tube::Listener&, const std::shared_ptr<platform::tube::Connection>& connection) {
    auto peer = connection->peer();
    auto entitled = peer ? peer->copyEntitlementValue(kEntitlement) : platform::Value();
    if (!entitled.isBool() || !entitled.asBool()) {
        JAVDaemonLog().error("Refusing mutator client %d: not entitled to %{public}@",
                             int64_t(connection->processIdentifier()), kEntitlement);
        return false;
    }
    connection->setExportedInterface(remoteMutatorDaemonInterface());
    connection->setExportedObject(endpointFor(rpcEndpoint_));
    connection->resume();
    return true;
}
