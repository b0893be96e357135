/*
 * Declares a wrapper around the store attributes, the form in which JAVPBProtoBuffMessage carries
 * them as storeWrapper.
 */
#pragma once

#include <span>

#include "calendarsync/protobuf/JAVPBStoreAttributes.h"
#include "calendarsync/protobuf/JAVPBAccessors.h"

namespace calendarsync {

class JAVPBStoreWrapper : public platform::protobuf::PBMessage<JAVPBStoreWrapper> {
public:
    JAVPB_MESSAGE(JAVPBStoreAttributes, attributes, Attributes)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace calendarsync
