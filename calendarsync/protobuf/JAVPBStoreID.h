/*
 * Declares the short form of a store reference: a persistent identifier and whether the store is
 * local.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBStoreID : public platform::protobuf::PBMessage<JAVPBStoreID> {
public:
    JAVPB_OBJECT(platform::protobuf::PBString, std::string, persistentID, PersistentID)
    JAVPB_SCALAR(bool, isLocalStore, IsLocalStore)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
