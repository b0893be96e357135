/*
 * Answers an importer's typed questions about one desktop sync operation. Each getter asks the
 * virtual foundationValue for a property-list value by key and converts it to its own type, so a
 * subclass that replaces that one lookup changes the typed answers with it. The pid is read from
 * the dictionary once, at construction, and then serves as the sync id, as the desktop's entry
 * among the source identifiers and as the match for deduplication.
 */
#include "songlibrary/Daemon/Import/SVDCantrelSyncImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncItemAssertion.h"

#include <cstdio>
#include <cstdlib>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr pm::SVImportPropertyKey kSyncID = 0x600000C;
constexpr int kDesktopSlot = 3;

// A missing or non-number "pid" becomes 0, which getDeduplicationPredicates takes as no id at all.
int64_t pidOf(const platform::Dictionary& operation) {
    const auto found = operation.find("pid");
    return found != operation.end() && found->second.isNumber() ? found->second.asInt() : 0;
}

} // namespace

// pid_ is read from operation_, not from the parameter, which has been moved from by then. This
// works because the class declares operation_ before pid_.
SVDCantrelSyncImportItem::SVDCantrelSyncImportItem(platform::Dictionary operation)
    : operation_(std::move(operation)), pid_(pidOf(operation_)) {}

SVDCantrelSyncImportItem::~SVDCantrelSyncImportItem() = default;

std::string SVDCantrelSyncImportItem::kind() const {
    const auto found = operation_.find("operation");
    return found != operation_.end() && found->second.isString() ? found->second.asString() : "";
}

pm::SV3ImportValue SVDCantrelSyncImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    const platform::Value value = foundationValue(key);
    if (value.isString())
        return {true, value.asString()};
    return SV3ImportItem::getStringValue(key);
}

int64_t SVDCantrelSyncImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    const platform::Value value = foundationValue(key);
    if (value.isNumber())
        return value.asInt();
    // Text is read as decimal up to the first character that does not fit: "12abc" gives 12, "abc"
    // gives 0.
    return value.isString() ? std::strtoll(value.asString().c_str(), nullptr, 10) : 0;
}

float SVDCantrelSyncImportItem::getFloatValue(pm::SVImportPropertyKey key) const {
    const platform::Value value = foundationValue(key);
    if (value.isNumber())
        return static_cast<float>(value.asDouble());
    return value.isString() ? std::strtof(value.asString().c_str(), nullptr) : 0.0f;
}

pm::SV3CPPDataRef SVDCantrelSyncImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    const platform::Value value = foundationValue(key);
    if (!value.isData())
        return nullptr;
    return pm::SV3MakeCPPData(value.asData().data(), value.asData().size(), true);
}

bool SVDCantrelSyncImportItem::hasValue(pm::SVImportPropertyKey key) const {
    // The sync id counts as present even when pid_ is 0, since a number is not null.
    return !foundationValue(key).isNull();
}

// Leaves the angle bracket open, so the caller appends its fields and closes it.
std::string SVDCantrelSyncImportItem::opening() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<SVDCantrelSyncImportItem ") + address;
}

std::string SVDCantrelSyncImportItem::getDescription() const {
    return opening() + " sync_id=" + std::to_string(pid_) + ">";
}

std::vector<int64_t> SVDCantrelSyncImportItem::getSourceIdentifiers(bool* fromSyncStream) const {
    std::vector<int64_t> slots(7, 0);
    // A pid of 42 gives {0, 0, 0, 42, 0, 0, 0}.
    slots[kDesktopSlot] = pid_;
    if (fromSyncStream)
        *fromSyncStream = false;
    return slots;
}

std::vector<pm::SV3PredicatePtr> SVDCantrelSyncImportItem::getDeduplicationPredicates() const {
    // A predicate on 0 would match tracks whose sync id is 0.
    if (pid_ == 0)
        return {};
    return {pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
        pm::SV3TrackPropertySyncID, pid_)};
}

platform::Value SVDCantrelSyncImportItem::foundationValue(pm::SVImportPropertyKey key) const {
    if (key == kSyncID)
        return platform::Value(static_cast<long long>(pid_));
    SVDProtoSyncItemAssertion::unknownKey("_getFoundationValue", key);
    return platform::Value();
}

} // namespace songvaultd
