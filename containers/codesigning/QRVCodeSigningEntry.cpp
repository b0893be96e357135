/*
 * Holds one code-signing record, builds it from its serialized form, and compares, hashes and
 * prints it. Reading is tolerant: an absent or mistyped flag or class falls back to false or 0,
 * while the info and child values are kept whatever their type. The type check on the info waits
 * until codeSigningInfoDictionary is asked for it.
 */
#include "containers/codesigning/QRVCodeSigningEntry.h"

#include "platform/log/Format.h"

namespace crated {

using platform::Dictionary;
using platform::Value;

QRVCodeSigningEntry::QRVCodeSigningEntry(Dictionary codeSigningInfo, uint64_t dataContainerClass)
    : codeSigningInfo_(Value(std::move(codeSigningInfo))), dataContainerClass_(dataContainerClass) {
}

// A value that is present but not a number, such as a string, counts as false.
static bool boolFor(const Dictionary& d, const char* key) {
    const Value* v = platform::get<Value>(d, key);
    return v && v->isNumber() && v->asBool();
}

static std::optional<Value> valueFor(const Dictionary& d, const char* key) {
    const Value* v = platform::get<Value>(d, key);
    return v ? std::optional<Value>(*v) : std::nullopt;
}

QRVCodeSigningEntry QRVCodeSigningEntry::fromSerializedDictionary(const Dictionary& serialized) {
    QRVCodeSigningEntry entry;
    entry.codeSigningInfo_ = valueFor(serialized, "CodeSigningInfo");
    entry.childBundleIdentifiers_ = valueFor(serialized, "ChildBundleIds");
    entry.invalid_ = boolFor(serialized, "Invalid");
    entry.placeholder_ = boolFor(serialized, "Placeholder");
    entry.registeredByCaller_ = boolFor(serialized, "RegisteredByCaller");
    auto dataClass = valueFor(serialized, "DataContainerClass");
    entry.dataContainerClass_ = dataClass && dataClass->isNumber() ? dataClass->asUInt() : 0;
    return entry;
}

const Dictionary* QRVCodeSigningEntry::codeSigningInfoDictionary() const {
    if (!codeSigningInfo_ || !codeSigningInfo_->isDictionary())
        return nullptr;
    // The pointer borrows from this entry, so it ends with the entry or with the next
    // setCodeSigningInfo.
    return &codeSigningInfo_->asDictionary();
}

bool QRVCodeSigningEntry::isEqual(const QRVCodeSigningEntry& other) const {
    if (this == &other)
        return true;
    return codeSigningInfo_ == other.codeSigningInfo_ &&
           childBundleIdentifiers_ == other.childBundleIdentifiers_ && invalid_ == other.invalid_ &&
           placeholder_ == other.placeholder_ && registeredByCaller_ == other.registeredByCaller_ &&
           dataContainerClass_ == other.dataContainerClass_;
}

// A collection hashes to its element count, so equal collections hash alike.
static uint64_t collectionHash(const std::optional<Value>& value) {
    return value ? value->count() : 0;
}

uint64_t QRVCodeSigningEntry::hash() const {
    // Built only from fields isEqual compares, so equal entries hash alike. Three info keys and
    // one child give 3 ^ 1 = 2; the invalid flag makes that 4 and a data class of 7 makes it 20.
    // Equal counts cancel to 0, which costs collisions but not correctness.
    uint64_t hash = collectionHash(codeSigningInfo_) ^ collectionHash(childBundleIdentifiers_);
    if (invalid_)
        hash += 2;
    if (placeholder_)
        hash += 4;
    if (registeredByCaller_)
        hash += 8;
    if (dataContainerClass_ != 0)
        hash += 16;
    return hash;
}

std::string QRVCodeSigningEntry::description() const {
    const char invalid = invalid_ ? 'Y' : 'N';
    const char placeholder = placeholder_ ? 'Y' : 'N';
    const char regByCaller = registeredByCaller_ ? 'Y' : 'N';
    return platform::log::format(
        "<%@ invalid: %c, placeholder: %c, regByCaller: %c, dataClass: %llu, childBundles: %@, "
        "CSinfo: %@>",
        "QRVCodeSigningEntry", invalid, placeholder, regByCaller, dataContainerClass_,
        childBundleIdentifiers_, codeSigningInfo_);
}

} // namespace crated
