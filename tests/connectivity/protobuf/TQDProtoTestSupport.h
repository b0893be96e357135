#pragma once

#include "connectivity.pb.h"
#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "connectivity/protobuf/TQDProtoDaemonClientsInformation.h"
#include "connectivity/protobuf/TQDProtoDaemonStartedUp.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockAck.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockRequest.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockState.h"
#include "connectivity/protobuf/TQDProtoMessageRequest.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStarted.h"
#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStartedAck.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace connectivity::test {

using Bytes = std::vector<uint8_t>;

// One of our message classes, libprotobuf's class for the same .proto message, and the field
// names its dictionary form must use.
template <class Ours, class Theirs> struct Pair {
    using O = Ours;
    using T = Theirs;
};

using AllMessages = ::testing::Types<
    Pair<TQDProtoMessageRequest, tqdgolden::MessageRequest>,
    Pair<TQDProtoMessageResponse, tqdgolden::MessageResponse>,
    Pair<TQDProtoApplicationContext, tqdgolden::ApplicationContext>,
    Pair<TQDProtoDaemonStartedUp, tqdgolden::DaemonStartedUp>,
    Pair<TQDProtoDaemonClientsInformation, tqdgolden::DaemonClientsInformation>,
    Pair<TQDProtoFirstUnlockState, tqdgolden::FirstUnlockState>,
    Pair<TQDProtoFirstUnlockRequest, tqdgolden::FirstUnlockRequest>,
    Pair<TQDProtoFirstUnlockAck, tqdgolden::FirstUnlockAck>,
    Pair<TQDProtoTwinstartComplicationsStarted, tqdgolden::TwinstartComplicationsStarted>,
    Pair<TQDProtoTwinstartComplicationsStartedAck, tqdgolden::TwinstartComplicationsStartedAck>,
    Pair<platform::tetherlink::TQDProtoUserInfoTransfer, tqdgolden::UserInfoTransfer>>;

// "0a 03 61" (spaces optional) to bytes.
inline Bytes fromHex(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const Bytes& bytes) {
    std::string out;
    char b[4];
    for (uint8_t c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02x" : " %02x", c);
        out += b;
    }
    return out;
}

template <class M> bool readInto(M& message, const Bytes& bytes) {
    platform::protobuf::PBDataReader reader(bytes);
    return message.readFrom(reader);
}

} // namespace connectivity::test
