/*
 * Presents a store playlist to the import by answering a few keys itself and leaving the others to
 * the store item it derives from. Kind and hidden state are computed instead of read from the
 * properties, the member list is passed on as raw bytes, and matching uses playlist properties in
 * place of the track ones.
 */
#include "songlibrary/Daemon/Import/SVDStoreContainerImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"

#include <cstdio>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

enum StoreContainerKey : pm::SVImportPropertyKey {
    kName = 0xB000008,
    kHidden = 0xB000013,
    kKind = 0xB000025,
    kCloudGlobalID = 0xB000029,
};

constexpr int64_t kStorePlaylistKind = 2;

} // namespace

SVDStoreContainerImportItem::SVDStoreContainerImportItem(Properties properties, int32_t source)
    : SVDStoreImportItem(std::move(properties), source) {}

SVDStoreContainerImportItem::~SVDStoreContainerImportItem() = default;

int64_t SVDStoreContainerImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    if (key == kKind)
        return kStorePlaylistKind;
    // Hidden is the opposite of library ownership, whatever the properties hold under this key.
    if (key == kHidden)
        return isLibraryOwned() ? 0 : 1;
    return SVDStoreImportItem::getIntegerValue(key);
}

pm::SV3CPPDataRef SVDStoreContainerImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    if (key != pm::SVImportPropertyKeyContainerTrackList)
        return SVDStoreImportItem::getDataValue(key);
    const auto* ids = entry(key);
    // A missing or mistyped list gives data of length 0, where the base class would return null;
    // hasValue answers false for it.
    if (!ids || !ids->isData())
        return pm::SV3MakeCPPData(nullptr, 0, true);
    // The length is in bytes: three members make 24.
    return pm::SV3MakeCPPData(ids->asData().data(), ids->asData().size(), true);
}

bool SVDStoreContainerImportItem::hasValue(pm::SVImportPropertyKey key) const {
    if (key != pm::SVImportPropertyKeyContainerTrackList)
        return SVDStoreImportItem::hasValue(key);
    const auto* ids = entry(key);
    // An empty list counts as no value, the same as a missing one.
    return ids && ids->isData() && !ids->asData().empty();
}

std::string SVDStoreContainerImportItem::getDescription() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<SVDStoreContainerImportItem ") + address + " name=\"" +
           getStringValue(kName).string + "\", globalID=\"" +
           getStringValue(kCloudGlobalID).string + "\">";
}

std::vector<pm::SV3PredicatePtr> SVDStoreContainerImportItem::getDeduplicationPredicates() const {
    using P = pm::SV3ComparisonPredicate;
    std::vector<pm::SV3PredicatePtr> predicates;
    // An id of 0 adds no predicate, while the global id below is added whenever it is present.
    // With neither, the list is empty.
    if (const int64_t id = storedInteger(pm::SVImportPropertyKeyContainerPersistentID))
        predicates.push_back(
            P::predicateWithPropertyEqualToInt64(pm::SV3EntityPropertyPersistentID, id));
    if (const auto* global = entry(kCloudGlobalID))
        predicates.push_back(
            P::predicateWithPropertyEqualToValue(pm::SV3ContainerPropertyCloudGlobalID, *global));
    return predicates;
}

std::vector<pm::SV3OrderingTerm>
SVDStoreContainerImportItem::getDeduplicationOrderingTerms() const {
    // Replaces the base class's ordering, which is by a track property.
    return {};
}

} // namespace songvaultd
