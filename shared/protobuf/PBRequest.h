#pragma once

#include "shared/protobuf/PBCodable.h"

namespace shared::protobuf {

// The base of messages sent as requests; it adds nothing to PBCodable.
class PBRequest : public PBCodable {};

} // namespace shared::protobuf
