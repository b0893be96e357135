#include "calendarsync/JAVCalendarAttributes.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/ZULObfuscate.h"

#include <array>

namespace {

using Attributes = JAVCalendarAttributes;
using OptString = std::optional<std::string>;
using OptData = std::optional<platform::Data>;

enum class Kind { String, Data, Int, Bool };

// One property with the calendar's getter and setter; a null getter is never read, a null
// setter never written.
struct Row {
    Kind kind;
    OptString Attributes::*string = nullptr;
    OptData Attributes::*data = nullptr;
    int32_t Attributes::*integer = nullptr;
    bool Attributes::*flag = nullptr;
    OptString (*getString)(const CalCalendarRef&) = nullptr;
    void (*setString)(const CalCalendarRef&, const OptString&) = nullptr;
    OptData (*getData)(const CalCalendarRef&) = nullptr;
    void (*setData)(const CalCalendarRef&, const OptData&) = nullptr;
    int (*getInteger)(const CalCalendarRef&) = nullptr;
    void (*setInteger)(const CalCalendarRef&, int) = nullptr;
    bool (*getFlag)(const CalCalendarRef&) = nullptr;
    void (*setFlag)(const CalCalendarRef&, bool) = nullptr;
};

constexpr Row S(OptString Attributes::*m, OptString (*get)(const CalCalendarRef&),
                void (*set)(const CalCalendarRef&, const OptString&)) {
    Row r{Kind::String};
    r.string = m;
    r.getString = get;
    r.setString = set;
    return r;
}

constexpr Row D(OptData Attributes::*m, OptData (*get)(const CalCalendarRef&),
                void (*set)(const CalCalendarRef&, const OptData&)) {
    Row r{Kind::Data};
    r.data = m;
    r.getData = get;
    r.setData = set;
    return r;
}

constexpr Row I(int32_t Attributes::*m, int (*get)(const CalCalendarRef&),
                void (*set)(const CalCalendarRef&, int)) {
    Row r{Kind::Int};
    r.integer = m;
    r.getInteger = get;
    r.setInteger = set;
    return r;
}

constexpr Row B(bool Attributes::*m, bool (*get)(const CalCalendarRef&),
                void (*set)(const CalCalendarRef&, bool)) {
    Row r{Kind::Bool};
    r.flag = m;
    r.getFlag = get;
    r.setFlag = set;
    return r;
}

// The 49 properties in wire order. UUID is written through the entity's property setter
// (see applyToCalendar); supportedEntityTypes is read from what the calendar may hold.
constexpr std::array<Row, 49> kRows = {
    S(&Attributes::UUID, CalCalendarCopyUUID, nullptr),
    S(&Attributes::title, CalCalendarCopyUnlocalizedTitle, CalCalendarSetTitle),
    B(&Attributes::isReadonly, CalCalendarIsReadOnly, CalCalendarSetReadOnly),
    B(&Attributes::isHidden, CalCalendarIsHidden, CalCalendarSetHidden),
    B(&Attributes::isImmutable, CalCalendarIsImmutable, CalCalendarSetImmutable),
    B(&Attributes::isInbox, CalCalendarIsInbox, CalCalendarSetIsInbox),
    B(&Attributes::isNotificationsCollection, CalCalendarIsNotificationsCollection,
      CalCalendarSetIsNotificationsCollection),
    B(&Attributes::isSharingInvitation, CalCalendarIsSharingInvitation,
      CalCalendarSetIsSharingInvitation),
    B(&Attributes::isSubscribed, CalCalendarIsSubscribed, CalCalendarSetSubscribed),
    B(&Attributes::isHolidyCalendar, CalCalendarIsHolidaySubscribedCalendar,
      CalCalendarSetIsHolidaySubscribedCalendar),
    B(&Attributes::isFamilyCalendar, CalCalendarIsFamilyCalendar, CalCalendarSetIsFamilyCalendar),
    B(&Attributes::isIgnoringEventAlerts, _CalCalendarIsIgnoringEventAlerts,
      CalCalendarSetIsIgnoringEventAlerts),
    B(&Attributes::isIgnoringSharedCalendarNotifications,
      CalCalendarIsIgnoringSharedCalendarNotifications,
      CalCalendarSetIsIgnoringSharedCalendarNotifications),
    B(&Attributes::isSchedulingProhibited, CalCalendarIsSchedulingProhibited,
      CalCalendarSetSchedulingProhibited),
    B(&Attributes::isDefaultCalendarForStore, CalCalendarIsDefaultCalendarForStore,
      CalCalendarSetDefaultCalendarForStore),
    S(&Attributes::type, nullptr, nullptr),
    D(&Attributes::digest, CalCalendarCopyDigest, CalCalendarSetDigest),
    S(&Attributes::symbolicColorName, CalCalendarCopySymbolicColorName,
      CalCalendarSetSymbolicColorName),
    S(&Attributes::colorString, CalCalendarGetColorStringForDisplay, CalCalendarSetColorString),
    I(&Attributes::displayOrder, CalCalendarGetDisplayOrder, CalCalendarSetDisplayOrder),
    I(&Attributes::sharingStatus, CalCalendarGetSharingStatus, CalCalendarSetSharingStatus),
    S(&Attributes::sharedOwnerName, CalCalendarCopySharedOwnerName, CalCalendarSetSharedOwnerName),
    S(&Attributes::sharedOwnerAddress, CalCalendarCopySharedOwnerAddress,
      CalCalendarSetSharedOwnerAddress),
    I(&Attributes::sharingInvitationResponse, CalCalendarGetSharingInvitationResponse,
      CalCalendarSetSharingInvitationResponse),
    S(&Attributes::publishedURL, CalCalendarCopyPublishedURL, CalCalendarSetPublishedURL),
    B(&Attributes::canBePublished, CalCalendarGetCanBePublished, CalCalendarSetCanBePublished),
    B(&Attributes::canBeShared, CalCalendarGetCanBeShared, CalCalendarSetCanBeShared),
    B(&Attributes::isPublished, CalCalendarGetIsPublished, CalCalendarSetIsPublished),
    S(&Attributes::externalID, CalCalendarCopyExternalID, CalCalendarSetExternalID),
    S(&Attributes::externalIdentificationTag, CalCalendarCopyExternalIdentificationTag,
      CalCalendarSetExternalIdentificationTag),
    S(&Attributes::syncToken, CalCalendarCopySyncToken, CalCalendarSetSyncToken),
    S(&Attributes::externalModificationTag, CalCalendarCopyExternalModificationTag,
      CalCalendarSetExternalModificationTag),
    D(&Attributes::externalRepresentation, CalCalendarCopyExternalRepresentation,
      CalCalendarSetExternalRepresentation),
    I(&Attributes::supportedEntityTypes, nullptr, nullptr),
    I(&Attributes::invitationStatus, CalCalendarGetInvitationStatus,
      CalCalendarSetInvitationStatus),
    B(&Attributes::hasBeenAlerted, CalCalendarHasBeenAlerted, CalCalendarSetAlerted),
    S(&Attributes::notes, CalCalendarCopyNotes, CalCalendarSetNotes),
    S(&Attributes::subCalAccountID, CalCalendarCopySubCalAccountID, CalCalendarSetSubCalAccountID),
    S(&Attributes::pushKey, CalCalendarCopyPushKey, CalCalendarSetPushKey),
    S(&Attributes::selfIdentityDisplayName, CalCalendarCopySelfIdentityDisplayName,
      CalCalendarSetSelfIdentityDisplayName),
    S(&Attributes::selfIdentityEmail, CalCalendarCopySelfIdentityEmail,
      CalCalendarSetSelfIdentityEmail),
    S(&Attributes::selfIdentityAddress, CalCalendarCopySelfIdentityAddress,
      CalCalendarSetSelfIdentityAddress),
    S(&Attributes::selfIdentityFirstName, CalCalendarCopySelfIdentityFirstName,
      CalCalendarSetSelfIdentityFirstName),
    S(&Attributes::selfIdentityLastName, CalCalendarCopySelfIdentityLastName,
      CalCalendarSetSelfIdentityLastName),
    S(&Attributes::ownerIdentityDisplayName, CalCalendarCopyOwnerIdentityDisplayName,
      CalCalendarSetOwnerIdentityDisplayName),
    S(&Attributes::ownerIdentityEmail, CalCalendarCopyOwnerIdentityEmail,
      CalCalendarSetOwnerIdentityEmail),
    S(&Attributes::ownerIdentityAddress, CalCalendarCopyOwnerIdentityAddress,
      CalCalendarSetOwnerIdentityAddress),
    S(&Attributes::ownerIdentityFirstName, CalCalendarCopyOwnerIdentityFirstName,
      CalCalendarSetOwnerIdentityFirstName),
    S(&Attributes::ownerIdentityLastName, CalCalendarCopyOwnerIdentityLastName,
      CalCalendarSetOwnerIdentityLastName),
};

// The object-valued properties compared after the scalar ones, in the order they are
// compared (and logged); colorString against the stored string, not the display form.
struct Compared {
    const char* property;
    OptString Attributes::*string = nullptr;
    OptString (*getString)(const CalCalendarRef&) = nullptr;
    OptData Attributes::*data = nullptr;
    OptData (*getData)(const CalCalendarRef&) = nullptr;
};

constexpr Compared CS(const char* p, OptString Attributes::*m,
                      OptString (*get)(const CalCalendarRef&)) {
    return Compared{p, m, get};
}

constexpr Compared CD(const char* p, OptData Attributes::*m,
                      OptData (*get)(const CalCalendarRef&)) {
    return Compared{p, nullptr, nullptr, m, get};
}

constexpr std::array<Compared, 22> kCompared = {
    CS("title", &Attributes::title, CalCalendarCopyUnlocalizedTitle),
    CD("digest", &Attributes::digest, CalCalendarCopyDigest),
    CS("symbolicColorName", &Attributes::symbolicColorName, CalCalendarCopySymbolicColorName),
    CS("colorString", &Attributes::colorString, CalCalendarGetColorString),
    CS("notes", &Attributes::notes, CalCalendarCopyNotes),
    CS("subCalAccountID", &Attributes::subCalAccountID, CalCalendarCopySubCalAccountID),
    CS("pushKey", &Attributes::pushKey, CalCalendarCopyPushKey),
    CS("sharedOwnerName", &Attributes::sharedOwnerName, CalCalendarCopySharedOwnerName),
    CS("sharedOwnerAddress", &Attributes::sharedOwnerAddress, CalCalendarCopySharedOwnerAddress),
    CS("publishedURL", &Attributes::publishedURL, CalCalendarCopyPublishedURL),
    CS("externalID", &Attributes::externalID, CalCalendarCopyExternalID),
    CD("externalRepresentation", &Attributes::externalRepresentation,
       CalCalendarCopyExternalRepresentation),
    CS("selfIdentityDisplayName", &Attributes::selfIdentityDisplayName,
       CalCalendarCopySelfIdentityDisplayName),
    CS("selfIdentityEmail", &Attributes::selfIdentityEmail, CalCalendarCopySelfIdentityEmail),
    CS("selfIdentityAddress", &Attributes::selfIdentityAddress, CalCalendarCopySelfIdentityAddress),
    CS("selfIdentityFirstName", &Attributes::selfIdentityFirstName,
       CalCalendarCopySelfIdentityFirstName),
    CS("selfIdentityLastName", &Attributes::selfIdentityLastName,
       CalCalendarCopySelfIdentityLastName),
    CS("ownerIdentityDisplayName", &Attributes::ownerIdentityDisplayName,
       CalCalendarCopyOwnerIdentityDisplayName),
    CS("ownerIdentityAddress", &Attributes::ownerIdentityAddress,
       CalCalendarCopyOwnerIdentityAddress),
    CS("ownerIdentityEmail", &Attributes::ownerIdentityEmail, CalCalendarCopyOwnerIdentityEmail),
    CS("ownerIdentityFirstName", &Attributes::ownerIdentityFirstName,
       CalCalendarCopyOwnerIdentityFirstName),
    CS("ownerIdentityLastName", &Attributes::ownerIdentityLastName,
       CalCalendarCopyOwnerIdentityLastName),
};

void readRow(const Row& row, Attributes& a, const CalCalendarRef& cal) {
    switch (row.kind) {
    case Kind::String:
        if (row.getString)
            a.*row.string = row.getString(cal);
        break;
    case Kind::Data:
        a.*row.data = row.getData(cal);
        break;
    case Kind::Int:
        if (row.getInteger)
            a.*row.integer = row.getInteger(cal);
        break;
    case Kind::Bool:
        a.*row.flag = row.getFlag(cal);
        break;
    }
}

void writeRow(const Row& row, const Attributes& a, const CalCalendarRef& cal) {
    switch (row.kind) {
    case Kind::String:
        if (row.setString)
            row.setString(cal, a.*row.string);
        break;
    case Kind::Data:
        row.setData(cal, a.*row.data);
        break;
    case Kind::Int:
        if (row.setInteger)
            row.setInteger(cal, a.*row.integer);
        break;
    case Kind::Bool:
        row.setFlag(cal, a.*row.flag);
        break;
    }
}

// A scalar property the calendar holds otherwise.
bool scalarDiffers(const Row& row, const Attributes& a, const CalCalendarRef& cal) {
    if (row.kind == Kind::Bool)
        return row.getFlag(cal) != a.*row.flag;
    if (row.kind == Kind::Int && row.getInteger)
        return row.getInteger(cal) != a.*row.integer;
    return false;
}

OptString redacted(const OptString& text) {
    return ZULObfuscate(text);
}

OptString redacted(const OptData& data) {
    return ZULObfuscateDescribed([&]() -> OptString {
        if (!data)
            return std::nullopt;
        return platform::Value(*data).description();
    });
}

template <class T>
bool _calendarPropertyIsEqualToAttributeProperty(const std::optional<T>& record,
                                                 const std::optional<T>& calendar,
                                                 const char* property) {
    if (record == calendar) {
        JAVDaemonLog().notice("_calendarPropertyIsEqualToAttributeProperty: Calendar and "
                              "attributes property %{public}@ is the same: %{public}@",
                              property, redacted(record));
        return true;
    }
    JAVDaemonLog().notice("_calendarPropertyIsEqualToAttributeProperty: Calendar and attributes "
                          "property %{public}@ are different: (calendar) %{public}@ != "
                          "(attributes) %{public}@",
                          property, redacted(calendar), redacted(record));
    return false;
}

bool comparedEqual(const Compared& c, const Attributes& a, const CalCalendarRef& cal) {
    if (c.string)
        return _calendarPropertyIsEqualToAttributeProperty(a.*c.string, c.getString(cal),
                                                           c.property);
    return _calendarPropertyIsEqualToAttributeProperty(a.*c.data, c.getData(cal), c.property);
}

} // namespace

std::shared_ptr<JAVCalendarAttributes>
JAVCalendarAttributes::initWithCalendar(const CalCalendarRef& calendar) {
    if (!calendar)
        return nullptr;
    auto attributes = std::make_shared<JAVCalendarAttributes>();
    for (const Row& row : kRows)
        readRow(row, *attributes, calendar);
    attributes->supportedEntityTypes =
        (CalCalendarCanContainEntityType(calendar, kCalEntityTypeEvent) ? kSupportsEvents : 0) |
        (CalCalendarCanContainEntityType(calendar, kCalEntityTypeTask) ? kSupportsTasks : 0);
    return attributes;
}

bool JAVCalendarAttributes::didCalendarChange(const CalCalendarRef& calendar) const {
    if (!calendar)
        return true;
    JAVDaemonLog().notice(
        "Checking to see if calendar with title %{public}@ identifier %{public}@ and syncToken "
        "%{public}@ and externalModificationTag %{public}@ and externalIdentificationTag "
        "%{public}@ has changed. New syncToken and externalModificationTag and "
        "externalIdentificationTag are %{public}@ and %{public}@ and %{public}@",
        ZULObfuscate(title), UUID, ZULObfuscate(CalCalendarCopySyncToken(calendar)),
        ZULObfuscate(CalCalendarCopyExternalModificationTag(calendar)),
        ZULObfuscate(CalCalendarCopyExternalIdentificationTag(calendar)), ZULObfuscate(syncToken),
        ZULObfuscate(externalModificationTag), ZULObfuscate(externalIdentificationTag));
    for (const Row& row : kRows)
        if (scalarDiffers(row, *this, calendar))
            return true;
    if (CalCalendarCanContainEntityType(calendar, kCalEntityTypeTask) !=
        bool(supportedEntityTypes & kSupportsTasks))
        return true;
    if (CalCalendarCanContainEntityType(calendar, kCalEntityTypeEvent) !=
        bool(supportedEntityTypes & kSupportsEvents))
        return true;
    for (const Compared& c : kCompared)
        if (!comparedEqual(c, *this, calendar))
            return true;
    JAVDaemonLog().notice("No changes for calendar with title %{public}@, identifier %{public}@",
                          ZULObfuscate(title), UUID);
    return false;
}

void JAVCalendarAttributes::applyToCalendar(const CalCalendarRef& calendar,
                                            const CalDatabaseRef& database) const {
    if (!calendar || !database)
        return;
    CalEntitySetProperty(database, calendar, "UUID",
                         UUID ? platform::Value(*UUID) : platform::Value());
    for (const Row& row : kRows)
        writeRow(row, *this, calendar);
}
