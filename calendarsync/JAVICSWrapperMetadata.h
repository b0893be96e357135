#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The side data of one item (event, reminder or detached occurrence) of an ICS wrapper.
class JAVICSWrapperMetadata {
public:
    // calInvitationChangePropertyFlags bits.
    static constexpr uint32_t kDateChanged = 1u << 0;
    static constexpr uint32_t kTimeChanged = 1u << 1;
    static constexpr uint32_t kTitleChanged = 1u << 2;
    static constexpr uint32_t kLocationChanged = 1u << 3;
    static constexpr uint32_t kAttendeeComment = 1u << 4;
    static constexpr uint32_t kAttendeeStatusFlag = 1u << 5;

    std::string description() const;

    int32_t entityType = 0;
    std::optional<std::string> selfAttendeeEmail;
    std::optional<std::string> selfAttendeeUUID;
    std::optional<std::string> selfOrganizerEmail;
    std::optional<std::string> selfOrganizerUUID;
    int32_t attendeeStatus = 0;
    int32_t invitationStatus = 0;
    std::optional<std::string> identifier;
    uint32_t calInvitationChangePropertyFlags = 0;
    std::optional<std::string> externalID;
};
