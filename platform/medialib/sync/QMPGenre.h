/*
 * Declares the genre message with accessor macros that take no number, unlike the PB_BIT_ ones of
 * the sibling messages.
 */
#pragma once

#include "platform/protobuf/PBAccessors.h"

#include <cstdint>
#include <span>

namespace platform::medialib {

// The genre of a song.
class QMPGenre : public platform::protobuf::PBMessage<QMPGenre> {
public:
    // The field numbers of these members stand only in QMPGenre.cpp, and PBMessage is used without
    // a PBHasBits argument.
    PB_OBJECT(platform::protobuf::PBString, name, Name)
    PB_SCALAR(int64_t, persistentId, PersistentId)
    PB_SCALAR(int64_t, storeId, StoreId)

    static std::span<const platform::protobuf::PBField> fieldTable();
};

} // namespace platform::medialib
