/*
 * Reads typed values out of a request's untyped option dictionary and writes its signature options
 * into image properties. A missing key or a value of the wrong type gives a zero, false or empty
 * result instead of an error. One mapping from option key to metadata type drives both the test
 * for metadata changes and the writing, so the two agree on which keys count.
 */
#include "photoderivatives/SkyshotRequestOptions.h"

#include "photoderivatives/SkyshotLog.h"
#include "photoderivatives/SkyshotServicesOptions.h"
#include "platform/imaging/QIImageMetadata.h"

#include <cmath>

namespace stillforge {

using platform::Dictionary;
using platform::Value;

// Built on first use and never destroyed, so the reference stays good until the process ends.
const SkyshotRequestOptions::SignatureMapping&
SkyshotRequestOptions::signatureOptionToTypeMapping() {
    static const auto* mapping =
        new SignatureMapping{{SkyshotServicesOptionOriginatingSignatureKey, 2},
                             {SkyshotServicesOptionRenderOriginatingSignatureKey, 3},
                             {SkyshotServicesOptionStirshotPairingIdentifierKey, 1}};
    return *mapping;
}

// Presence is what counts: an empty string also asks for a change, and only a null value is passed
// over.
bool SkyshotRequestOptions::optionsRequireMetadataChanges(const Dictionary& options) {
    for (const auto& [key, type] : signatureOptionToTypeMapping()) {
        (void)type;
        auto it = options.find(key);
        if (it != options.end() && !it->second.isNull())
            return true;
    }
    return false;
}

// Booleans count as numbers only where a boolean is asked; a NaN or infinite double is none.
const Value* SkyshotRequestOptions::numberAt(const char* key) const {
    auto it = options_.find(key);
    if (it == options_.end())
        return nullptr;
    const Value& v = it->second;
    // The bound lies just under the largest int64_t, about 9.22e18, so a double that passes can be
    // converted without overflow.
    if (v.isInteger() ||
        (v.isDouble() && std::isfinite(v.asDouble()) && std::fabs(v.asDouble()) < 9.0e18))
        return &v;
    return nullptr;
}

std::string SkyshotRequestOptions::string(const char* key) const {
    const Value* v = valueAt(key);
    return v && v->isString() ? v->asString() : std::string();
}

const Value* SkyshotRequestOptions::valueAt(const std::string& key) const {
    auto it = options_.find(key);
    return it == options_.end() || it->second.isNull() ? nullptr : &it->second;
}

int64_t SkyshotRequestOptions::integer(const char* key) const {
    const Value* v = numberAt(key);
    return v ? v->asInt() : 0;
}

// Negative numbers become 0 and do not wrap: -1 would otherwise turn into 18446744073709551615.
uint64_t SkyshotRequestOptions::unsignedInteger(const char* key) const {
    const Value* v = numberAt(key);
    if (!v || (v->isInt() && v->asInt() < 0) || (v->isDouble() && v->asDouble() < 0))
        return 0;
    return v->asUInt();
}

// A number is true when it is not zero, and it is tested as a double, so 0.5 is true although
// integer would not keep its fraction.
bool SkyshotRequestOptions::boolean(const char* key) const {
    auto it = options_.find(key);
    if (it == options_.end())
        return false;
    if (it->second.isBool())
        return it->second.asBool();
    const Value* v = numberAt(key);
    return v && v->asDouble() != 0;
}

void SkyshotRequestOptions::applyCommonMetadataToImageProperties(Dictionary& properties) const {
    for (const auto& [key, type] : signatureOptionToTypeMapping()) {
        auto it = options_.find(key);
        if (it == options_.end() || it->second.isNull())
            continue;
        Value value = it->second;
        // An empty string is handed on as null, on a copy, so the request's options stay as they
        // came.
        if (value.isString() && value.asString().empty())
            value = Value(platform::Null{});
        platform::Error error;
        // A value that cannot be written is logged and the loop goes on, so one bad signature does
        // not hold back the others.
        if (!platform::imaging::QIImageMetadata::writeMetadataType(type, value, properties, &error))
            SkyshotLog::debug("Unable to set image metadata value for key %@: %@", key, error);
    }
}

} // namespace stillforge
