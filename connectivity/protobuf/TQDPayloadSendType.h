#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace connectivity {

// The numeric type of every protocol-buffer message between the two daemons.
enum class TQDPayloadSendType : uint16_t {
    Request = 1,
    Response = 2,
    ApplicationContext = 3,
    DaemonStarted = 4,
    DaemonsClientsInformation = 5,
    UserInfoComplication = 9,
    FirstUnlockState = 10,
    FirstUnlockRequest = 11,
    FirstUnlockAck = 12,
    TwinstartComplicationsStarted = 15,
    TwinstartComplicationsStartedAck = 16,
};

// Which device-to-device service a type travels on.
enum class TQDPayloadService : uint8_t { None, Main, Insecure, Either };

// How each payload type travels; types without a message have service None.
struct TQDPayloadSendTypeRow {
    uint16_t type;
    const char* name;
    TQDPayloadService service;
    int priority;                   // 0 where the watch never sends the type
    const char* queueOneIdentifier; // null where none
};

// Rows for types 1 to 16, in order.
std::span<const TQDPayloadSendTypeRow> TQDPayloadSendTypeTable();

// The type's name for log lines; "UNKNOWN" for any type outside 1 to 16 and for the gaps.
const char* descriptionFromPayloadSendType(int64_t type);

} // namespace connectivity
