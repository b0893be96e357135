#include "calendarsync/JAVRPCEndpoint.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/ZULLog.h"
#include "calendarsync/ZULMessage.h"
#include "calendarsync/ZULMessaging.h"
#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"
#include "platform/caldb/AGEvent.h"
#include "platform/caldb/CalendarItemFunctions.h"
#include "platform/prefs/Preferences.h"

using calendarsync::JAVPBProtoBuffMessage;

std::shared_ptr<JAVRPCEndpoint> JAVRPCEndpoint::initWithStore(std::shared_ptr<JAVEventStore> store) {
    std::shared_ptr<JAVRPCEndpoint> endpoint(new JAVRPCEndpoint());
    endpoint->store_ = std::move(store);
    auto logging = ZULLog::facilityWithSubsystem("com.velbin.agendakitsync", "backchannel");
    endpoint->messaging_ = ZULMessaging::initWithHOPServiceName(kService, logging);
    // Mutations go one way, from the watch; the phone's are not carried out here.
    for (const char* type : {kSetReminderComplete, kSetParticipantStatus, kSetAlarmSnooze, kDeleteEvent})
        endpoint->messaging_->registerMessageType(type, [](const std::shared_ptr<ZULMessage>&) {
            JAVDaemonLog().error("Called on watch.");
        });
    endpoint->messaging_->setCloudFallback(true);
    endpoint->messaging_->resume();
    return endpoint;
}

void JAVRPCEndpoint::send(const char* type, const char* what, const platform::Data& envelope) {
    auto message = ZULMessage::initWithData(envelope);
    message->setMsgType(std::string(type));
    std::string line = std::string("Sent ") + what + " message, identifier: %@";
    messaging_->sendMessage(message, nullptr,
                            [line](const std::optional<platform::Error>&,
                                   const std::optional<std::string>& identifier) {
        if (identifier)
            JAVDaemonLog().info(line, *identifier);
        else
            JAVDaemonLog().error("Send failed.");
    });
}

void JAVRPCEndpoint::sendSetParticipantStatus(int32_t status, int32_t span, const String& storeId,
                                              const String& eventId) {
    auto mutation = std::make_shared<calendarsync::JAVPBSetParticipantStatus>();
    mutation->setStatus(uint32_t(status));
    mutation->setSpan(uint32_t(span));
    mutation->setStoreIdentifier(storeId);
    mutation->setItemIdentifier(eventId);
    JAVPBProtoBuffMessage envelope;
    envelope.setSetParticipantStatus(mutation);
    send(kSetParticipantStatus, "setParticipantStatus", envelope.data());
}

void JAVRPCEndpoint::sendSetCompleted(bool completed, const String& calendarName,
                                      const String& title, const String& externalIdentifier) {
    auto mutation = std::make_shared<calendarsync::JAVPBSetReminderComplete>();
    mutation->setIsComplete(completed);
    mutation->setCalendarName(calendarName);
    mutation->setReminderTitle(title);
    mutation->setExternalIdentifier(externalIdentifier);
    JAVPBProtoBuffMessage envelope;
    envelope.setSetReminderComplete(mutation);
    send(kSetReminderComplete, "setCompleted", envelope.data());
}

void JAVRPCEndpoint::sendSetReminderAlarmSnooze(double snooze, const String& calendarName,
                                                const String& title,
                                                const String& externalIdentifier,
                                                const String& alarmIdentifier) {
    auto mutation = std::make_shared<calendarsync::JAVPBSetAlarmSnooze>();
    mutation->setSnoozeAmount(snooze);
    mutation->setCalendarName(calendarName);
    mutation->setReminderTitle(title);
    mutation->setExternalIdentifier(externalIdentifier);
    mutation->setAlarmIdentifier(alarmIdentifier);
    JAVPBProtoBuffMessage envelope;
    envelope.setSetAlarmSnooze(mutation);
    send(kSetAlarmSnooze, "setReminderSnooze", envelope.data());
}

void JAVRPCEndpoint::sendSetEventAlarmSnooze(double snooze, const String& calendarName,
                                             const String& storeId, const String& eventId,
                                             const String& alarmIdentifier) {
    auto mutation = std::make_shared<calendarsync::JAVPBSetAlarmSnooze>();
    mutation->setSnoozeAmount(snooze);
    mutation->setCalendarName(calendarName);
    mutation->setStoreIdentifier(storeId);
    mutation->setItemIdentifier(eventId);
    mutation->setAlarmIdentifier(alarmIdentifier);
    JAVPBProtoBuffMessage envelope;
    envelope.setSetAlarmSnooze(mutation);
    send(kSetAlarmSnooze, "setEventSnooze", envelope.data());
}

void JAVRPCEndpoint::sendDeleteEvent(const String& eventId, const String& title, double start,
                                     const String& calendarId, const String& calendarTitle,
                                     const String& storeId, int32_t span) {
    auto mutation = std::make_shared<calendarsync::JAVPBDeleteEvent>();
    mutation->setEventIdentifier(eventId);
    mutation->setEventTitle(title);
    mutation->setEventStart(start);
    mutation->setCalendarIdentifier(calendarId);
    mutation->setCalendarTitle(calendarTitle);
    mutation->setStoreIdentifier(storeId);
    mutation->setSpan(uint32_t(span));
    JAVPBProtoBuffMessage envelope;
    envelope.setDeleteEvent(mutation);
    send(kDeleteEvent, "deleteEvent", envelope.data());
}

bool JAVRPCEndpoint::_disableMutation() {
    bool valid = false;
    const bool disabled = platform::prefs::getAppBooleanValue("internal_disablePhoneMutator",
                                                              "com.velbin.AgendakitSync", &valid);
    return valid && disabled;
}

bool JAVRPCEndpoint::_calendarItem(const std::shared_ptr<AGEvent>& item, const std::string& alarmID,
                                   double timeIntervalFromNow) {
    if (!item)
        return false;
    for (const auto& alarm : item->alarms())
        if (CalAlarmCopyExternalID(alarm) == alarmID) {
            item->snoozeAlarm(alarm, timeIntervalFromNow);
            return true;
        }
    return false;
}
