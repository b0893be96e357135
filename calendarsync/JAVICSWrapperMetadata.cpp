#include "calendarsync/JAVICSWrapperMetadata.h"

#include "platform/log/Format.h"

static int bit(uint32_t flags, uint32_t mask) {
    return (flags & mask) ? 1 : 0;
}

std::string JAVICSWrapperMetadata::description() const {
    using platform::log::format;
    uint32_t f = calInvitationChangePropertyFlags;
    std::string text = format("<JAVICSWrapperMetadata (%p): \n", static_cast<const void*>(this));
    text += format("  entityType: %d\n", entityType);
    text += format("  identifier: %@\n", identifier);
    text += format("  externalID: %@\n", externalID);
    text += format("  selfAttendeeEmail: %@\n", selfAttendeeEmail);
    text += format("  selfAttendeeUUID: %@\n", selfAttendeeUUID);
    text += format("  selfOrganizerEmail: %@\n", selfOrganizerEmail);
    text += format("  selfOrganizerUUID: %@\n", selfOrganizerUUID);
    text += format("  attendeeStatus: %d\n", attendeeStatus);
    text += format("  invitationStatus: %d\n", invitationStatus);
    text += format("  dateChanged: %d\n", bit(f, kDateChanged));
    text += format("  timeChanged: %d\n", bit(f, kTimeChanged));
    text += format("  titleChanged: %d\n", bit(f, kTitleChanged));
    text += format("  locationChanged: %d\n", bit(f, kLocationChanged));
    text += format("  attendeeComment: %d\n", bit(f, kAttendeeComment));
    text += format("  attendeeStatusFlag: %d\n", bit(f, kAttendeeStatusFlag));
    return text + ">";
}
