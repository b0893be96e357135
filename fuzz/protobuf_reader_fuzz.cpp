// Protocol-buffer reads over arbitrary bytes: every read stays inside the buffer and ends,
// and whatever was read writes out as bytes that read back to the same bytes.
#include "platform/protobuf/PBCodable.h"
#include "platform/protobuf/PBDataReader.h"
#include "platform/protobuf/PBDataWriter.h"
#include "platform/protobuf/PBField.h"
#include "platform/protobuf/PBMessage.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace platform::protobuf;
using T = PBFieldType;

// Everything holds this message singly and repeated, and Envelope holds it directly, so the same
// three fields are read at different nesting depths.
struct Leaf : PBMessage<Leaf> {
    PBString name;
    PBScalar<uint32_t> count;
    PBRepeatedString tags;
    static std::span<const PBField> fieldTable() {
        static constexpr PBField kFields[] = {
            pbField<T::String, &Leaf::name>(1, "name"),
            pbField<T::Uint32, &Leaf::count>(2, "count"),
            pbField<T::RepeatedString, &Leaf::tags>(3, "tags"),
        };
        return kFields;
    }
};

// Has a field of every type used here, so one input can reach each kind of read. Numbers 1 to 10
// fit a one-byte key; stamp is 20, whose key with wire type 5 is 20 * 8 + 5 = 165 and takes two
// bytes, A5 01.
struct Everything : PBMessage<Everything> {
    PBScalar<bool> flag;
    PBScalar<uint32_t> small;
    PBScalar<int32_t> signedValue;
    PBScalar<uint64_t> large;
    PBScalar<double> real;
    PBString text;
    PBBytes blob;
    PBMessageField<Leaf> leaf;
    PBRepeatedString names;
    PBRepeatedMessage<Leaf> leaves;
    PBScalar<uint32_t> stamp;
    static std::span<const PBField> fieldTable() {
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
        };
        return kFields;
    }
};

// The failure policy is the only difference between the two instantiations, so the same bytes are
// read once under each.
template <PBReadFailure Failure> struct Envelope : PBMessage<Envelope<Failure>> {
    static constexpr PBReadFailure kReadFailure = Failure;
    PBMessageField<Everything> body;
    PBMessageField<Leaf> note;
    PBScalar<uint32_t> packet;
    static std::span<const PBField> fieldTable() {
        static constexpr PBField kFields[] = {
            pbField<T::Message, &Envelope::body>(1, "body"),
            pbField<T::Message, &Envelope::note>(2, "note"),
            pbField<T::Fixed32, &Envelope::packet>(20, "packet"),
        };
        return kFields;
    }
};

template <class M> void check(const uint8_t* data, size_t size) {
    M message;
    PBDataReader reader(std::span<const uint8_t>(data, size));
    // A failed read is no finding: whatever the message holds afterwards must still pass the steps
    // below.
    message.readFrom(reader);
    if (reader.position() > size)
        std::abort();
    const platform::Data once = message.data();
    // Two written forms are compared, not the input, because one value has several encodings: the
    // varint 1 may arrive as 01 or as 81 00.
    auto again = M::initWithData(once);
    if (!again || again->data() != once)
        std::abort();
    // The other operations over whatever was read.
    auto copy = message.copy();
    // Merging and copying go into a copy of the same message, not a blank one, so they meet fields
    // that are already set.
    copy->mergeFrom(message);
    message.copyTo(*copy);
    (void)message.hash();
    (void)message.description();
}

// Walks the bytes with no field table. A key of 0x0A splits into field 1 and wire type 2.
void skipAll(const uint8_t* data, size_t size) {
    PBDataReader reader(std::span<const uint8_t>(data, size));
    while (reader.hasMoreData()) {
        const uint64_t key = reader.readVarint();
        // The error test comes first, since a key from a failed read means nothing.
        if (reader.hasError() || !PBReaderSkipValueWithTag(reader, key >> 3, uint8_t(key & 7)))
            break;
    }
    uint64_t value = 0;
    size_t consumed = 0;
    // Starts again at the first byte, wherever the loop stopped. Only the consumed count is
    // checked, not the value.
    PBReaderReadVarIntBuf(data, size, &value, &consumed);
    if (consumed > size)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes, so that any read past them is caught.
    auto memory = std::make_unique<uint8_t[]>(size ? size : 1);
    // An empty input may come with a null pointer, which memcpy must not be given.
    if (size)
        std::memcpy(memory.get(), data, size);
    check<Envelope<PBReadFailure::KeepPartial>>(memory.get(), size);
    check<Envelope<PBReadFailure::ClearMessage>>(memory.get(), size);
    check<Everything>(memory.get(), size);
    skipAll(memory.get(), size);
    return 0;
}
