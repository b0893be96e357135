#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The whole description of a calendar as the phone sends it: read from a calendar, compared
// with one and applied to one. The properties keep the order of the wire message.
class JAVCalendarAttributes {
public:
    // supportedEntityTypes bits.
    static constexpr int32_t kSupportsEvents = 1;
    static constexpr int32_t kSupportsTasks = 2;

    // Null for a null calendar.
    static std::shared_ptr<JAVCalendarAttributes> initWithCalendar(const CalCalendarRef& calendar);

    // Whether the calendar differs in a compared property; a null calendar has changed. The
    // identifier, type, sync token and the two external tags are not compared.
    bool didCalendarChange(const CalCalendarRef& calendar) const;
    // Writes every property but type and supportedEntityTypes, whether changed or not.
    void applyToCalendar(const CalCalendarRef& calendar, const CalDatabaseRef& database) const;

    std::optional<std::string> UUID;
    std::optional<std::string> title;
    bool isReadonly = false;
    bool isHidden = false;
    bool isImmutable = false;
    bool isInbox = false;
    bool isNotificationsCollection = false;
    bool isSharingInvitation = false;
    bool isSubscribed = false;
    bool isHolidyCalendar = false;
    bool isFamilyCalendar = false;
    bool isIgnoringEventAlerts = false;
    bool isIgnoringSharedCalendarNotifications = false;
    bool isSchedulingProhibited = false;
    bool isDefaultCalendarForStore = false;
    std::optional<std::string> type; // carried, never read or written
    std::optional<platform::Data> digest;
    std::optional<std::string> symbolicColorName;
    std::optional<std::string> colorString;
    int32_t displayOrder = 0;
    int32_t sharingStatus = 0;
    std::optional<std::string> sharedOwnerName;
    std::optional<std::string> sharedOwnerAddress;
    int32_t sharingInvitationResponse = 0;
    std::optional<std::string> publishedURL;
    bool canBePublished = false;
    bool canBeShared = false;
    bool isPublished = false;
    std::optional<std::string> externalID;
    std::optional<std::string> externalIdentificationTag;
    std::optional<std::string> syncToken;
    std::optional<std::string> externalModificationTag;
    std::optional<platform::Data> externalRepresentation;
    int32_t supportedEntityTypes = 0;
    int32_t invitationStatus = 0;
    bool hasBeenAlerted = false;
    std::optional<std::string> notes;
    std::optional<std::string> subCalAccountID;
    std::optional<std::string> pushKey;
    std::optional<std::string> selfIdentityDisplayName;
    std::optional<std::string> selfIdentityEmail;
    std::optional<std::string> selfIdentityAddress;
    std::optional<std::string> selfIdentityFirstName;
    std::optional<std::string> selfIdentityLastName;
    std::optional<std::string> ownerIdentityDisplayName;
    std::optional<std::string> ownerIdentityEmail;
    std::optional<std::string> ownerIdentityAddress;
    std::optional<std::string> ownerIdentityFirstName;
    std::optional<std::string> ownerIdentityLastName;
};
