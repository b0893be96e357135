#include "migrator/KQCarryOverMigrationStatistics.h"

#include "platform/protobuf/PBField.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>

namespace carryover {

using platform::protobuf::PBDataReader;
using platform::protobuf::PBDataWriter;
using Message = KQCarryOverMigrationStatistics;

namespace {

enum class Kind : uint8_t { U64, U32, Bool };

struct Row {
    uint32_t tag;
    Message::HasBit bit;
    Kind kind;
    const char* key;
};

// One row per Message::Scalar, in tag order; the string (tag 7) sits between rows 5 and 6.
constexpr Row kRows[Message::kScalarCount] = {
    {1, Message::kHasTimestamp, Kind::U64, "timestamp"},
    {2, Message::kHasDuration, Kind::U32, "duration"},
    {3, Message::kHasFastPluginDuration, Kind::U32, "fastPluginDuration"},
    {4, Message::kHasPluginCrashCount, Kind::U32, "pluginCrashCount"},
    {5, Message::kHasPluginWatchdogCount, Kind::U32, "pluginWatchdogCount"},
    {6, Message::kHasPluginReturnedFalseCount, Kind::U32, "pluginReturnedFalseCount"},
    {8, Message::kHasMigratedAfterUpgrade, Kind::Bool, "migratedAfterUpgrade"},
    {9, Message::kHasMigratedFromBackup, Kind::Bool, "migratedFromBackup"},
    {10, Message::kHasMigratedFromBackupSourceDifferentDevice, Kind::Bool,
     "migratedFromBackupSourceDifferentDevice"},
    {11, Message::kHasMigratedFromBackupSourceSkelda, Kind::Bool, "migratedFromBackupSourceSkelda"},
};
constexpr uint32_t kStringTag = 7;
constexpr const char* kStringKey = "buildMigratedFrom";
constexpr size_t kRowsBeforeString = 6;

// Row of a tag, or -1 for the string and unknown tags.
constexpr int8_t kRowOfTag[12] = {-1, 0, 1, 2, 3, 4, 5, -1, 6, 7, 8, 9};

uint64_t normalized(Kind kind, uint64_t value) {
    switch (kind) {
    case Kind::U64:
        return value;
    case Kind::U32:
        return uint32_t(value);
    case Kind::Bool:
        return value != 0;
    }
    return value;
}

// Every present scalar, and the string between tags 6 and 8.
template <class Scalar, class String>
void inTagOrder(const Message& m, uint16_t has, Scalar scalar, String string) {
    for (size_t i = 0; i < Message::kScalarCount; ++i) {
        if (i == kRowsBeforeString && m.hasBuildMigratedFrom())
            string(*m.buildMigratedFrom());
        if (has & kRows[i].bit)
            scalar(kRows[i], i);
    }
}

} // namespace

void Message::set(Scalar field, uint64_t value) {
    values_[field] = normalized(kRows[field].kind, value);
    has_ |= kRows[field].bit;
}

bool KQCarryOverMigrationStatisticsReadFrom(Message& message, PBDataReader& reader) {
    while (reader.position() < reader.length() && !reader.hasError()) {
        uint64_t key = reader.readVarint();
        if (reader.hasError())
            break;
        uint64_t tag = key >> 3;
        uint8_t wireType = uint8_t(key & 7);
        if (wireType == platform::protobuf::PBWireTypeEndGroup)
            break;
        int row = tag < std::size(kRowOfTag) ? kRowOfTag[tag] : -1;
        if (row >= 0) {
            // Whatever wire type the key says, the value is read as a varint; one cut short
            // reads 0.
            message.has_ |= kRows[row].bit;
            uint64_t value = reader.readVarint();
            message.values_[size_t(row)] =
                reader.hasError() ? 0 : normalized(kRows[row].kind, value);
        } else if (tag == kStringTag) {
            auto text = platform::protobuf::PBReaderReadString(reader);
            message.buildMigratedFrom_ =
                text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
        } else if (!platform::protobuf::PBReaderSkipValueWithTag(reader, tag, wireType)) {
            return false;
        }
    }
    return !reader.hasError();
}

bool Message::readFrom(PBDataReader& reader) {
    return KQCarryOverMigrationStatisticsReadFrom(*this, reader);
}

// Writes into a buffer of the record's largest size, so that data() allocates once.
class BoundedSink {
public:
    explicit BoundedSink(uint8_t* out) : out_(out) {}
    void writeVarint(uint64_t v) {
        while (v >= 0x80) {
            out_[n_++] = uint8_t(v | 0x80);
            v >>= 7;
        }
        out_[n_++] = uint8_t(v);
    }
    void writeKey(uint32_t tag, uint8_t wireType) { writeVarint(uint64_t(tag) << 3 | wireType); }
    void writeString(const std::string& s, uint32_t tag) {
        writeKey(tag, platform::protobuf::PBWireTypeLengthDelimited);
        writeVarint(s.size());
        std::memcpy(out_ + n_, s.data(), s.size());
        n_ += s.size();
    }
    size_t size() const { return n_; }

private:
    uint8_t* out_;
    size_t n_ = 0;
};

struct WriterSink {
    PBDataWriter& writer;
    void writeVarint(uint64_t v) { writer.writeVarint(v); }
    void writeKey(uint32_t tag, uint8_t wireType) { writer.writeKey(tag, wireType); }
    void writeString(const std::string& s, uint32_t tag) {
        platform::protobuf::PBDataWriterWriteStringField(writer, s, tag);
    }
};

// A key byte and at most ten value bytes a scalar, the string with its key and length.
static size_t largestSize(const std::shared_ptr<const std::string>& text) {
    return Message::kScalarCount * 11 +
           (text ? 1 + platform::protobuf::PBLengthDelimitedSize(text->size()) : 0);
}

template <class Sink> void Message::encode(Sink& sink) const {
    inTagOrder(
        *this, has_,
        [&](const Row& row, size_t i) {
            sink.writeKey(row.tag, platform::protobuf::PBWireTypeVarint);
            sink.writeVarint(values_[i]);
        },
        [&](const std::string& s) { sink.writeString(s, kStringTag); });
}

void Message::writeTo(PBDataWriter& writer) const {
    writer.reserve(largestSize(buildMigratedFrom_));
    WriterSink sink{writer};
    encode(sink);
}

platform::Data Message::data() const {
    constexpr size_t kOnStack = 256;
    size_t largest = largestSize(buildMigratedFrom_);
    if (largest > kOnStack) {
        PBDataWriter writer;
        writeTo(writer);
        return writer.takeData();
    }
    uint8_t buffer[kOnStack];
    BoundedSink sink(buffer);
    encode(sink);
    return platform::Data(buffer, buffer + sink.size());
}

void Message::copyTo(Message& other) const {
    for (size_t i = 0; i < kScalarCount; ++i)
        if (has_ & kRows[i].bit)
            other.set(Scalar(i), values_[i]);
    if (buildMigratedFrom_)
        other.buildMigratedFrom_ = buildMigratedFrom_;
}

void Message::mergeFrom(const Message& other) {
    other.copyTo(*this);
}

std::shared_ptr<Message> Message::copyWithZone() const {
    auto copy = std::make_shared<Message>();
    copyTo(*copy);
    if (buildMigratedFrom_)
        copy->buildMigratedFrom_ = std::make_shared<const std::string>(*buildMigratedFrom_);
    return copy;
}

bool Message::isEqual(const Message& other) const {
    if (typeid(other) != typeid(Message) || typeid(*this) != typeid(Message))
        return false;
    for (size_t i = 0; i < kScalarCount; ++i) {
        uint16_t bit = kRows[i].bit;
        if ((has_ & bit) != (other.has_ & bit) || ((has_ & bit) && values_[i] != other.values_[i]))
            return false;
    }
    if (!buildMigratedFrom_ || !other.buildMigratedFrom_)
        return !buildMigratedFrom_ && !other.buildMigratedFrom_;
    return *buildMigratedFrom_ == *other.buildMigratedFrom_;
}

uint32_t Message::hash() const {
    uint32_t h = 0;
    for (size_t i = 0; i < kScalarCount; ++i)
        if (has_ & kRows[i].bit)
            h ^= platform::protobuf::PBHashInteger(values_[i]); // field 1: its low 32 bits
    if (buildMigratedFrom_)
        h ^=
            platform::protobuf::PBHashBytes(buildMigratedFrom_->data(), buildMigratedFrom_->size());
    return h;
}

platform::Dictionary Message::dictionaryRepresentation() const {
    platform::Dictionary d;
    inTagOrder(
        *this, has_,
        [&](const Row& row, size_t i) {
            d[row.key] = row.kind == Kind::Bool
                             ? platform::Value(values_[i] != 0)
                             : platform::Value(static_cast<unsigned long long>(values_[i]));
        },
        [&](const std::string& s) { d[kStringKey] = platform::Value(s); });
    return d;
}

std::string Message::description() const {
    char base[64];
    std::snprintf(base, sizeof base, "<KQCarryOverMigrationStatistics: %p>",
                  static_cast<const void*>(this));
    return std::string(base) + " " + platform::Value(dictionaryRepresentation()).description();
}

} // namespace carryover
