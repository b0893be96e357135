#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBStoreID : public shared::protobuf::PBMessage<JAVPBStoreID> {
public:
    JAVPB_OBJECT(shared::protobuf::PBString, std::string, persistentID, PersistentID)
    JAVPB_SCALAR(bool, isLocalStore, IsLocalStore)

    static std::span<const shared::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
