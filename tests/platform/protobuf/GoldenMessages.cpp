/*
 * Builds the field tables that describe the message types: each row ties a field number and a name
 * to a wire kind and a member. The number decides the key bytes in the stream, and the name is the
 * key in the dictionary form. A table is a constant array inside its type's static function,
 * handed out as a span, so it can be had without a message object and is shared by all messages of
 * that type.
 */
#include "GoldenMessages.h"

namespace platform::protobuf::golden {

using T = PBFieldType;

std::span<const PBField> Leaf::fieldTable() {
    // The array has to be static: the returned span holds only a pointer and a length, and would
    // dangle if the array ended with the call.
    static constexpr PBField kFields[] = {
        pbField<T::String, &Leaf::name>(1, "name"),
        pbField<T::Uint32, &Leaf::count>(2, "count"),
        pbField<T::RepeatedString, &Leaf::tags>(3, "tags"),
    };
    return kFields;
}

std::span<const PBField> Everything::fieldTable() {
    // The kind in the row, not the member's C++ type, picks the wire form. small and stamp are
    // both uint32_t, yet stamp goes out as four fixed bytes after the key a5 01 (20 * 8 + 5 =
    // 165), while small is a varint.
    static constexpr PBField kFields[] = {
        pbField<T::Bool, &Everything::flag>(1, "flag"),
        pbField<T::Uint32, &Everything::small>(2, "small"),
        pbField<T::Int32, &Everything::signedValue>(3, "signedValue"),
        pbField<T::Uint64, &Everything::large>(4, "large"),
        pbField<T::Double, &Everything::real>(5, "real"),
        pbField<T::String, &Everything::text>(6, "text"),
        pbField<T::Bytes, &Everything::blob>(7, "blob"),
        pbField<T::Message, &Everything::leaf>(8, "leaf"),
        pbField<T::RepeatedString, &Everything::names>(9, "names"),
        pbField<T::RepeatedMessage, &Everything::leaves>(10, "leaves"),
        pbField<T::Fixed32, &Everything::stamp>(20, "stamp"),
        pbField<T::Uint32, &Everything::far>(300, "far"),
    };
    return kFields;
}

std::span<const PBField> Envelope::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Message, &Envelope::body>(1, "body"),
        pbField<T::Message, &Envelope::note>(2, "note"),
        pbField<T::Fixed32, &Envelope::packet>(20, "packet"),
    };
    return kFields;
}

std::span<const PBField> ClearingEnvelope::fieldTable() {
    // Numbers and kinds match Envelope's row for row, so the same bytes can be read into either
    // type. Change both tables together.
    static constexpr PBField kFields[] = {
        pbField<T::Message, &ClearingEnvelope::body>(1, "body"),
        pbField<T::Message, &ClearingEnvelope::note>(2, "note"),
        pbField<T::Fixed32, &ClearingEnvelope::packet>(20, "packet"),
    };
    return kFields;
}

std::span<const PBField> Versioned::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &Versioned::version>(1, "version"),
        pbField<T::Bytes, &Versioned::clientData>(2, "clientData"),
        pbField<T::Bool, &Versioned::expectsResponse>(3, "expectsResponse"),
    };
    return kFields;
}

std::span<const PBField> Sparse::fieldTable() {
    // The numbers step through key sizes: 1 needs one key byte, 16 is the first to need two, 5000
    // needs three, and 536870911, the largest number protobuf allows, needs five.
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &Sparse::near>(1, "near"),
        pbField<T::RepeatedString, &Sparse::labels>(16, "labels"),
        pbField<T::String, &Sparse::distant>(5000, "distant"),
        pbField<T::Uint32, &Sparse::farthest>(536870911, "farthest"),
    };
    return kFields;
}

std::span<const PBField> BitLeaf::fieldTable() {
    static constexpr PBField kFields[] = {
        pbField<T::String, &BitLeaf::name_>(1, "name"),
        pbField<T::Uint32, &BitLeaf::count_>(2, "count"),
        pbField<T::RepeatedString, &BitLeaf::tags_>(3, "tags"),
    };
    return kFields;
}

std::span<const PBField> BitEverything::fieldTable() {
    // Numbers, kinds and names repeat Everything's; only the members differ, with their trailing
    // underscore. The names leave the underscore out.
    static constexpr PBField kFields[] = {
        pbField<T::Bool, &BitEverything::flag_>(1, "flag"),
        pbField<T::Uint32, &BitEverything::small_>(2, "small"),
        pbField<T::Int32, &BitEverything::signedValue_>(3, "signedValue"),
        pbField<T::Uint64, &BitEverything::large_>(4, "large"),
        pbField<T::Double, &BitEverything::real_>(5, "real"),
        pbField<T::String, &BitEverything::text_>(6, "text"),
        pbField<T::Bytes, &BitEverything::blob_>(7, "blob"),
        pbField<T::Message, &BitEverything::leaf_>(8, "leaf"),
        pbField<T::RepeatedString, &BitEverything::names_>(9, "names"),
        pbField<T::RepeatedMessage, &BitEverything::leaves_>(10, "leaves"),
        pbField<T::Fixed32, &BitEverything::stamp_>(20, "stamp"),
        pbField<T::Uint32, &BitEverything::far_>(300, "far"),
    };
    return kFields;
}

std::span<const PBField> MisnumberedLeaf::fieldTable() {
    // The 3 disagrees with the 2 in the accessor declaration on purpose; making them agree would
    // leave this type with nothing to show.
    static constexpr PBField kFields[] = {
        pbField<T::Uint32, &MisnumberedLeaf::count_>(3, "count"),
    };
    return kFields;
}

} // namespace platform::protobuf::golden
