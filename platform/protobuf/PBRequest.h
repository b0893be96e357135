#pragma once

#include "platform/protobuf/PBCodable.h"

namespace platform::protobuf {

// The base of messages sent as requests; it adds nothing to PBCodable.
class PBRequest : public PBCodable {};

} // namespace platform::protobuf
