#include "platform/protobuf/PBCodable.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace platform::protobuf {

// Rows are usually met in table order, so the search starts after the last match.
static const PBField* findField(std::span<const PBField> fields, uint64_t number, size_t& hint) {
    const size_t n = fields.size();
    for (size_t k = 0; k < n; ++k) {
        size_t i = hint + k < n ? hint + k : hint + k - n;
        if (fields[i].number == number) {
            hint = i + 1 < n ? i + 1 : 0;
            return &fields[i];
        }
    }
    return nullptr;
}

static bool readFieldsKeepingPartial(PBCodable& message, std::span<const PBField> fields,
                                     PBDataReader& reader) {
    size_t hint = 0;
    while (reader.hasMoreData()) {
        // A key that still continues after ten bytes reads 0: field 0, wire type 0.
        const uint64_t key = reader.readVarint();
        if (reader.hasError())
            break;
        const uint8_t wireType = uint8_t(key & 7);
        // An end-group key ends the message; the read succeeds unless an error was flagged.
        if (wireType == PBWireTypeEndGroup)
            break;
        const PBField* field = findField(fields, key >> 3, hint);
        // Unknown fields are skipped and dropped.
        if (!field) {
            if (!PBReaderSkipValueWithTag(reader, key >> 3, wireType))
                return false;
            continue;
        }
        if (!field->ops->read(message, reader))
            return false;
    }
    return !reader.hasError();
}

bool PBReadFields(PBCodable& message, std::span<const PBField> fields, PBDataReader& reader,
                  PBReadFailure failure) {
    if (readFieldsKeepingPartial(message, fields, reader))
        return true;
    if (failure == PBReadFailure::ClearMessage)
        message.clear();
    return false;
}

bool PBCodable::readFrom(PBDataReader& reader) {
    return PBReadFields(*this, fields(), reader, readFailure());
}

void PBWriteFields(const PBCodable& message, PBDataWriter& writer) {
    for (const PBField& f : message.fields())
        f.ops->write(message, writer, f.number);
}

size_t PBFieldsSize(const PBCodable& message, PBDataWriter* notes) {
    size_t total = 0;
    for (const PBField& f : message.fields())
        total += f.ops->size(message, f.number, notes);
    return total;
}

size_t PBNestedSize(const PBCodable& nested, PBDataWriter* notes) {
    if (!notes)
        return PBLengthDelimitedSize(nested.encodedSize());
    const size_t slot = notes->noteNestedSize();
    const size_t size = PBFieldsSize(nested, notes);
    notes->setNestedSize(slot, size);
    return PBLengthDelimitedSize(size);
}

void PBCodable::writeTo(PBDataWriter& writer) const {
    writer.forgetNestedSizes(); // what an earlier message left is no use to this one
    writer.reserve(PBFieldsSize(*this, &writer));
    PBWriteFields(*this, writer);
}

size_t PBCodable::encodedSize() const {
    return PBFieldsSize(*this, nullptr);
}

platform::Data PBCodable::data() const {
    PBDataWriter writer;
    writeTo(writer);
    return writer.takeData();
}

void PBCodable::copyTo(PBCodable& other) const {
    if (typeid(*this) != typeid(other) || &other == this)
        return;
    for (const PBField& f : fields())
        f.ops->copyTo(*this, other);
}

void PBCodable::mergeFrom(const PBCodable& other) {
    if (typeid(*this) != typeid(other))
        return;
    // Merging a message into itself appends its lists to themselves; merge from a copy.
    if (&other == this) {
        auto snapshot = copyWithZone();
        mergeFrom(*snapshot);
        return;
    }
    for (const PBField& f : fields())
        f.ops->merge(*this, other);
}

bool PBCodable::isEqual(const PBCodable& other) const {
    if (typeid(*this) != typeid(other))
        return false;
    for (const PBField& f : fields())
        if (!f.ops->equal(*this, other))
            return false;
    return true;
}

uint32_t PBCodable::hash() const {
    uint32_t h = 0;
    for (const PBField& f : fields())
        h ^= f.ops->hash(*this);
    return h;
}

platform::Dictionary PBCodable::dictionaryRepresentation() const {
    platform::Dictionary out;
    for (const PBField& f : fields())
        f.ops->describe(*this, out, f.name);
    return out;
}

void PBCodable::clear() {
    for (const PBField& f : fields())
        f.ops->clear(*this);
}

std::string PBCodable::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}

std::string PBCodable::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + address + "> " +
           platform::Value(dictionaryRepresentation()).description();
}

} // namespace platform::protobuf
