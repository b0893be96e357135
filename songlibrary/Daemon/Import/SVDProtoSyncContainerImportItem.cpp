/*
 * Presents one playlist of a sync stream as an import item. The constructor resolves the playlist
 * and its members to library sync ids once; after that each getter finds the row for its key in
 * SVDProtoSyncContainerKeys and lets the row compute the answer from this item. A key without a
 * suitable row is passed to SVDProtoSyncItemAssertion, followed by a neutral value. The rows call
 * back into the public accessors here, so the two files have to change together.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncContainerImportItem.h"

#include "platform/foundation/Value.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncContainerKeys.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncItemAssertion.h"

namespace songvaultd {

namespace pm = platform::medialib;

SVDProtoSyncContainerImportItem::SVDProtoSyncContainerImportItem(Library library,
                                                                 Identifier identifier,
                                                                 Playlist playlist,
                                                                 bool serverImport,
                                                                 SharedLibraryIDs ids)
    : SVDProtoSyncImportItem(std::move(library), std::move(identifier), serverImport,
                             std::move(ids)),
      playlist_(std::move(playlist)) {
    // The parameter of the same name has been moved from and hides the accessor, so this-> is
    // needed to read the identifier kept by the base class.
    setPersistentID(syncIdFor(this->identifier()));
    // A null playlist is allowed: smartInfo_ stays null, trackSyncIds_ stays empty, and the table
    // rows test for both.
    if (!playlist_)
        return;
    smartInfo_ = playlist_->smartPlaylistInfo();
    for (size_t i = 0; i < playlist_->itemsCount(); ++i) {
        // Members the library does not know are left out.
        if (int64_t id = syncIdFor(playlist_->itemsAtIndex(i)))
            trackSyncIds_.push_back(id);
    }
}

SVDProtoSyncContainerImportItem::~SVDProtoSyncContainerImportItem() = default;

int64_t SVDProtoSyncContainerImportItem::syncIdentifier() const {
    const int64_t id = syncIdFor(identifier());
    // The lookup is repeated on each call, and 0 means no id: with a lookup of 0 and a persistent
    // id of 77 the result is 77.
    return id != 0 ? id : getPersistentID();
}

pm::SV3ImportValue
SVDProtoSyncContainerImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    const auto* row = SVDProtoSyncContainerKeys::find(key);
    // A row of another type counts as unknown as well: asking for an integer key as a string ends
    // here.
    if (!row || !row->string) {
        SVDProtoSyncItemAssertion::unknownKey("_getProtoStringValue", key);
        return {};
    }
    auto text = row->string(*this);
    // A row may exist and still have no text; that gives a default value without reaching the
    // assertion.
    return text ? pm::SV3ImportValue{true, *text} : pm::SV3ImportValue{};
}

int64_t SVDProtoSyncContainerImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    const auto* row = SVDProtoSyncContainerKeys::find(key);
    if (!row || !row->integer) {
        SVDProtoSyncItemAssertion::unknownKey("getIntegerValue", key);
        return 0;
    }
    return row->integer(*this);
}

float SVDProtoSyncContainerImportItem::getFloatValue(pm::SVImportPropertyKey key) const {
    // A playlist has no float keys.
    SVDProtoSyncItemAssertion::unknownKey("getFloatValue", key);
    return 0.0f;
}

pm::SV3CPPDataRef SVDProtoSyncContainerImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    const auto* row = SVDProtoSyncContainerKeys::find(key);
    if (!row || !row->data) {
        SVDProtoSyncItemAssertion::unknownKey("getDataValue", key);
        return nullptr;
    }
    return row->data(*this);
}

bool SVDProtoSyncContainerImportItem::hasValue(pm::SVImportPropertyKey key) const {
    // Keys of other entities are refused quietly, before the table lookup could report them as
    // unknown.
    if (!pm::SVImportPropertyKeyIsContainerKey(key))
        return false;
    const auto* row = SVDProtoSyncContainerKeys::find(key);
    if (!row) {
        SVDProtoSyncItemAssertion::unknownKey("hasValue", key);
        return false;
    }
    // A row without a presence test counts as absent, even if it has a getter that returns
    // something.
    return row->present && row->present(*this);
}

std::string SVDProtoSyncContainerImportItem::getDescription() const {
    return describe("<SVDProtoSyncContainerImportItem ",
                    " name='" + getStringValue(0xb000008).string + "'");
}

std::vector<pm::SV3PredicatePtr>
SVDProtoSyncContainerImportItem::getDeduplicationPredicates() const {
    std::vector<pm::SV3PredicatePtr> predicates{
        pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
            pm::SV3ContainerPropertySyncId, syncIdentifier()),
        pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
            pm::SV3ContainerPropertyContainerPersistentId, getPersistentID())};
    // An id of 0 means the playlist has none; a predicate on it would match containers whose
    // stored id is 0.
    if (int64_t store = getIntegerValue(0xb000020))
        predicates.push_back(pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
            pm::SV3ContainerPropertyStoreCloudID, store));
    // An absent id comes back as an empty string, and no predicate is made for it.
    const std::string cloudGlobal = getStringValue(0xb000029).string;
    if (!cloudGlobal.empty())
        predicates.push_back(pm::SV3ComparisonPredicate::predicateWithPropertyEqualToValue(
            pm::SV3ContainerPropertyCloudGlobalID, platform::Value(cloudGlobal)));
    return predicates;
}

} // namespace songvaultd
