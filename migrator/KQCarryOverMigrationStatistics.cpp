#include "migrator/KQCarryOverMigrationStatistics.h"

#include "platform/protobuf/PBField.h"

#include <array>
#include <cstdio>
#include <typeinfo>

namespace carryover {

using platform::protobuf::PBDataReader;
using platform::protobuf::PBDataWriter;
using Message = KQCarryOverMigrationStatistics;

// The number and bool fields, in tag order; the string (tag 7) is handled beside them.
struct KQStatisticsFields {
    enum class Kind { U64, U32, Bool };
    struct Row {
        uint32_t tag;
        Message::HasBit bit;
        const char* key;
        Kind kind;
        uint64_t (*get)(const Message&);
        void (*store)(Message&, uint64_t);
    };

    template <auto Member> static uint64_t get(const Message& m) { return uint64_t(m.*Member); }
    template <auto Member> static void store(Message& m, uint64_t v) {
        using T = std::remove_reference_t<decltype(m.*Member)>;
        if constexpr (std::is_same_v<T, bool>)
            m.*Member = v != 0;
        else
            m.*Member = T(v);
    }
    template <auto Member>
    static constexpr Row row(uint32_t tag, Message::HasBit bit, const char* key, Kind kind) {
        return {tag, bit, key, kind, &get<Member>, &store<Member>};
    }

    static constexpr uint32_t kStringTag = 7;
    static const std::array<Row, 10> kRows;
};

using F = KQStatisticsFields;
using K = F::Kind;

const std::array<F::Row, 10> F::kRows = {{
    row<&Message::timestamp_>(1, Message::kHasTimestamp, "timestamp", K::U64),
    row<&Message::duration_>(2, Message::kHasDuration, "duration", K::U32),
    row<&Message::fastPluginDuration_>(3, Message::kHasFastPluginDuration, "fastPluginDuration",
                                       K::U32),
    row<&Message::pluginCrashCount_>(4, Message::kHasPluginCrashCount, "pluginCrashCount", K::U32),
    row<&Message::pluginWatchdogCount_>(5, Message::kHasPluginWatchdogCount, "pluginWatchdogCount",
                                        K::U32),
    row<&Message::pluginReturnedFalseCount_>(6, Message::kHasPluginReturnedFalseCount,
                                             "pluginReturnedFalseCount", K::U32),
    row<&Message::migratedAfterUpgrade_>(8, Message::kHasMigratedAfterUpgrade,
                                         "migratedAfterUpgrade", K::Bool),
    row<&Message::migratedFromBackup_>(9, Message::kHasMigratedFromBackup, "migratedFromBackup",
                                       K::Bool),
    row<&Message::migratedFromBackupSourceDifferentDevice_>(
        10, Message::kHasMigratedFromBackupSourceDifferentDevice,
        "migratedFromBackupSourceDifferentDevice", K::Bool),
    row<&Message::migratedFromBackupSourceSkelda_>(11, Message::kHasMigratedFromBackupSourceSkelda,
                                                   "migratedFromBackupSourceSkelda", K::Bool),
}};

static const F::Row* rowForTag(uint64_t tag) {
    for (const F::Row& r : F::kRows)
        if (r.tag == tag)
            return &r;
    return nullptr;
}

// Rows before the string, then the string, then the rest: tag order.
template <class Visit, class VisitString>
static void inTagOrder(Visit visit, VisitString visitString) {
    for (const F::Row& r : F::kRows) {
        if (r.tag == F::kStringTag + 1)
            visitString();
        visit(r);
    }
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
        if (const F::Row* r = rowForTag(tag)) {
            // Whatever wire type the key says, the value is read as a varint.
            message.has_ |= r->bit;
            uint64_t value = reader.readVarint();
            if (reader.hasError())
                value = 0;
            r->store(message, r->kind == K::U32 ? uint64_t(uint32_t(value)) : value);
        } else if (tag == F::kStringTag) {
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

void Message::writeTo(PBDataWriter& writer) const {
    inTagOrder(
        [&](const F::Row& r) {
            if (!(has_ & r.bit))
                return;
            uint64_t v = r.get(*this);
            switch (r.kind) {
            case K::U64:
                platform::protobuf::PBDataWriterWriteUint64Field(writer, v, r.tag);
                break;
            case K::U32:
                platform::protobuf::PBDataWriterWriteUint32Field(writer, uint32_t(v), r.tag);
                break;
            case K::Bool:
                platform::protobuf::PBDataWriterWriteBOOLField(writer, v != 0, r.tag);
                break;
            }
        },
        [&] {
            if (buildMigratedFrom_)
                platform::protobuf::PBDataWriterWriteStringField(writer, *buildMigratedFrom_,
                                                                 F::kStringTag);
        });
}

platform::Data Message::data() const {
    PBDataWriter writer;
    writeTo(writer);
    return writer.takeData();
}

void Message::copyTo(Message& other) const {
    for (const F::Row& r : F::kRows)
        if (has_ & r.bit) {
            r.store(other, r.get(*this));
            other.has_ |= r.bit;
        }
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
    for (const F::Row& r : F::kRows) {
        if ((has_ & r.bit) != (other.has_ & r.bit))
            return false;
        if ((has_ & r.bit) && r.get(*this) != r.get(other))
            return false;
    }
    if (!buildMigratedFrom_ || !other.buildMigratedFrom_)
        return !buildMigratedFrom_ && !other.buildMigratedFrom_;
    return *buildMigratedFrom_ == *other.buildMigratedFrom_;
}

uint32_t Message::hash() const {
    uint32_t h = 0;
    for (const F::Row& r : F::kRows)
        if (has_ & r.bit)
            h ^= platform::protobuf::PBHashInteger(r.get(*this)); // field 1: low 32 bits only
    if (buildMigratedFrom_)
        h ^=
            platform::protobuf::PBHashBytes(buildMigratedFrom_->data(), buildMigratedFrom_->size());
    return h;
}

platform::Dictionary Message::dictionaryRepresentation() const {
    platform::Dictionary d;
    inTagOrder(
        [&](const F::Row& r) {
            if (!(has_ & r.bit))
                return;
            uint64_t v = r.get(*this);
            if (r.kind == K::Bool)
                d[r.key] = platform::Value(v != 0);
            else
                d[r.key] = platform::Value(static_cast<unsigned long long>(v));
        },
        [&] {
            if (buildMigratedFrom_)
                d["buildMigratedFrom"] = platform::Value(*buildMigratedFrom_);
        });
    return d;
}

std::string Message::description() const {
    char base[64];
    std::snprintf(base, sizeof base, "<KQCarryOverMigrationStatistics: %p>",
                  static_cast<const void*>(this));
    return std::string(base) + " " + platform::Value(dictionaryRepresentation()).description();
}

} // namespace carryover
