#include "connectivity/protobuf/TQDPayloadSendType.h"

namespace connectivity {

using S = TQDPayloadService;

static constexpr TQDPayloadSendTypeRow kRows[] = {
    {1, "Request", S::Main, 200, nullptr},
    {2, "Response", S::Main, 200, nullptr},
    {3, "ApplicationContext", S::Main, 200, nullptr},
    {4, "DaemonStarted", S::Either, 0, nullptr},
    {5, "DaemonsClientsInformation", S::Main, 300, "TQDProtoDaemonClientsInformation"},
    {6, "UNKNOWN", S::None, 0, nullptr},
    {7, "UNKNOWN", S::None, 0, nullptr},
    {8, "UNKNOWN", S::None, 0, nullptr},
    {9, "UserInfoComplication", S::Either, 0, nullptr},
    {10, "FirstUnlockState", S::Insecure, 300, "TQDProtoCompanionFirstUnlockState"},
    {11, "FirstUnlockRequest", S::Insecure, 200, "TQDProtoCompanionFirstUnlockRequest"},
    {12, "FirstUnlockAck", S::Insecure, 200, "TQDProtoCompanionFirstUnlockAck"},
    {13, "UNKNOWN", S::None, 0, nullptr},
    {14, "UNKNOWN", S::None, 0, nullptr},
    {15, "TwinstartComplicationsStarted", S::Either, 0, nullptr},
    {16, "TwinstartComplicationsStartedAck", S::Insecure, 200,
     "TQDProtoTwinstartComplicationsStartedAck"},
};

std::span<const TQDPayloadSendTypeRow> TQDPayloadSendTypeTable() {
    return kRows;
}

const char* descriptionFromPayloadSendType(int64_t type) {
    if (type < 1 || type > int64_t(std::size(kRows)))
        return "UNKNOWN";
    return kRows[type - 1].name;
}

} // namespace connectivity
