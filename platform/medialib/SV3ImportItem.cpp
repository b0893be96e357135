/*
 * Supplies the answers of an import item that knows nothing but its persistent id: no values, no
 * source identifiers and no special treatment. A source overrides the getters together with
 * hasValue, because the session asks hasValue before it reads a property. The logging and
 * media-type helpers go through those virtual getters, so they work for derived items too.
 */
#include "platform/medialib/SV3ImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3ImportPropertyCatalogue.h"

namespace platform::medialib {

SV3ImportItem::~SV3ImportItem() = default;

bool SV3ImportItem::isValid() {
    return true;
}

SV3ImportValue SV3ImportItem::getStringValue(SVImportPropertyKey) const {
    return {};
}

int64_t SV3ImportItem::getIntegerValue(SVImportPropertyKey) const {
    return 0;
}

float SV3ImportItem::getFloatValue(SVImportPropertyKey) const {
    return 0.0f;
}

SV3CPPDataRef SV3ImportItem::getDataValue(SVImportPropertyKey) const {
    return nullptr;
}

bool SV3ImportItem::hasValue(SVImportPropertyKey) const {
    return false;
}

std::string SV3ImportItem::getDescription() const {
    std::ostringstream out;
    out << "<SV3ImportItem " << static_cast<const void*>(this) << ">";
    return out.str();
}

std::string SV3ImportItem::getDetailedDescription() const {
    return getDescription() + " pid=" + std::to_string(persistentID_);
}

std::vector<int64_t> SV3ImportItem::getSourceIdentifiers(bool* fromSyncStream) const {
    if (fromSyncStream)
        *fromSyncStream = false;
    // Sized to the full slot count, so a reader may index by slot; 0 stands for no identifier.
    return std::vector<int64_t>(SV3SourceIdentifierCount, 0);
}

std::vector<SV3PredicatePtr> SV3ImportItem::getDeduplicationPredicates() const {
    // An id of 0 means none was given. With no predicate the session's match finds nothing, and
    // the item counts as new.
    if (persistentID_ == 0)
        return {};
    return {SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(SV3EntityPropertyPersistentID,
                                                                      persistentID_)};
}

std::vector<SV3OrderingTerm> SV3ImportItem::getDeduplicationOrderingTerms() const {
    return {};
}

bool SV3ImportItem::canInsertIntoPurchasedPlaylist() const {
    return false;
}

bool SV3ImportItem::onlyRequiresItemStoreDataSource() const {
    return false;
}

void SV3ImportItem::logPropertiesToStream(SVImportPropertyKey key,
                                          std::ostringstream& stream) const {
    // The stream keeps its number base between writes, so it goes back to decimal at once;
    // otherwise the integers and byte counts below would print in hex.
    stream << "0x" << std::hex << key << std::dec << "=";
    const SV3ImportPropertyRow* row = SV3ImportPropertyCatalogue::rowForKey(key);
    if (!row || !hasValue(key)) {
        stream << "<none>";
        return;
    }
    switch (row->kind) {
    case SV3ImportValueKind::String:
        stream << getStringValue(key).string;
        break;
    case SV3ImportValueKind::Data: {
        auto data = getDataValue(key);
        stream << "<" << (data ? data->length() : 0) << " bytes>";
        break;
    }
    default:
        stream << getIntegerValue(key);
        break;
    }
}

uint32_t SV3ImportItem::getSanitizedMediaType() const {
    // The cast drops the upper 32 bits and the mask drops bits the library does not define: 0x9
    // becomes 0x8, and 0x1 becomes 0.
    return uint32_t(getIntegerValue(SVImportPropertyKeyMediaType)) & SV3MediaTypeKnownBits;
}

} // namespace platform::medialib
