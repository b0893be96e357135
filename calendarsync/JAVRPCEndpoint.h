#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AGEvent;
class JAVEventStore;
class ZULMessage;
class ZULMessaging;

// Sends the watch's mutations (a reminder completed, an invitation answered, an alarm snoozed,
// an event deleted) to the phone at once, one envelope each, over the mutation service.
class JAVRPCEndpoint : public std::enable_shared_from_this<JAVRPCEndpoint> {
public:
    using String = std::optional<std::string>;
    static constexpr const char* kService = "com.velbin.private.quorl.agendakitmutation";
    static constexpr const char* kSetReminderComplete = "setRemCom";
    static constexpr const char* kSetParticipantStatus = "setParStt";
    static constexpr const char* kSetAlarmSnooze = "setAlmSno";
    static constexpr const char* kDeleteEvent = "deleEvent";

    static std::shared_ptr<JAVRPCEndpoint> initWithStore(std::shared_ptr<JAVEventStore> store);

    void sendSetParticipantStatus(int32_t status, int32_t span, const String& storeId,
                                  const String& eventId);
    void sendSetCompleted(bool completed, const String& calendarName, const String& title,
                          const String& externalIdentifier);
    void sendSetReminderAlarmSnooze(double snooze, const String& calendarName, const String& title,
                                    const String& externalIdentifier, const String& alarmIdentifier);
    void sendSetEventAlarmSnooze(double snooze, const String& calendarName, const String& storeId,
                                 const String& eventId, const String& alarmIdentifier);
    void sendDeleteEvent(const String& eventId, const String& title, double start,
                         const String& calendarId, const String& calendarTitle,
                         const String& storeId, int32_t span);

    // Not called by the daemon: whether "internal_disablePhoneMutator" of the sync domain is
    // there and true.
    static bool _disableMutation();
    // Not called by the daemon: snoozes the first of the item's alarms whose external
    // identifier is `alarmID`; false when none is.
    static bool _calendarItem(const std::shared_ptr<AGEvent>& item, const std::string& alarmID,
                              double timeIntervalFromNow);

private:
    JAVRPCEndpoint() = default;
    void send(const char* type, const char* what, const platform::Data& envelope);

    std::shared_ptr<JAVEventStore> store_;
    std::shared_ptr<ZULMessaging> messaging_;
};
