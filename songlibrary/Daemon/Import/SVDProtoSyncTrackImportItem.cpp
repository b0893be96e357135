/*
 * Answers property keys from one track message of a sync stream, and builds the ids and predicates
 * that tie the track to library rows. The constructor caches the message's parts and then looks up
 * the sync id. The value getters find the key's row in the shared key table and run its function
 * on the item, which reads those parts. A key with no row, or whose row has no function for the
 * getter called, is logged and answered empty. The identifier and predicate methods go through
 * getIntegerValue for store and cloud ids and take 0 as no id.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncTrackImportItem.h"

#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3Tunestack.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncItemAssertion.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncTrackKeys.h"

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

pm::SV3PredicatePtr equalTo(const char* property, int64_t value) {
    return pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(property, value);
}

pm::SV3PredicatePtr allOf(pm::SV3PredicatePtr a, pm::SV3PredicatePtr b) {
    return pm::SV3AllCompoundPredicate::predicateMatchingPredicates({std::move(a), std::move(b)});
}

} // namespace

SVDProtoSyncTrackImportItem::SVDProtoSyncTrackImportItem(Library library, Identifier identifier,
                                                         MediaItem mediaItem, bool serverImport,
                                                         SharedLibraryIDs ids)
    : SVDProtoSyncImportItem(std::move(library), std::move(identifier), serverImport,
                             std::move(ids)),
      mediaItem_(std::move(mediaItem)) {
    unpackParts();
    // The accessor needs the explicit this: the parameter of the same name hides it and has
    // already been moved into the base.
    syncId_ = syncIdFor(this->identifier());
}

SVDProtoSyncTrackImportItem::~SVDProtoSyncTrackImportItem() = default;

// Album, composer, playback info and genre are taken from the song alone, so a message without a
// song has no value for their keys. Without a message every part stays null.
void SVDProtoSyncTrackImportItem::unpackParts() {
    if (!mediaItem_)
        return;
    song_ = mediaItem_->song();
    movie_ = mediaItem_->movie();
    tvShow_ = mediaItem_->tvShow();
    podcast_ = mediaItem_->podcast();
    if (song_) {
        album_ = song_->album();
        composer_ = song_->composer();
        playbackInfo_ = song_->playbackInfo();
        genre_ = song_->genre();
    }
    // The first part present supplies the artist, in the order song, movie, TV show, podcast. The
    // search stops at that part: a song without an artist leaves artist_ null even if a movie is
    // there too.
    if (song_)
        artist_ = song_->artist();
    else if (movie_)
        artist_ = movie_->artist();
    else if (tvShow_)
        artist_ = tvShow_->artist();
    else if (podcast_)
        artist_ = podcast_->artist();
}

pm::SV3ImportValue SVDProtoSyncTrackImportItem::getStringValue(pm::SVImportPropertyKey key) const {
    const auto* row = SVDProtoSyncTrackKeys::find(key);
    if (!row || !row->string) {
        SVDProtoSyncItemAssertion::unknownKey("getStringValue", key);
        return {};
    }
    auto text = row->string(*this);
    // A missing text gives the empty value, but an empty text still counts as one and is returned
    // with its flag set to true.
    return text ? pm::SV3ImportValue{true, *text} : pm::SV3ImportValue{};
}

// A field the message lacks reads as 0, just like a real zero; hasValue tells the two apart.
int64_t SVDProtoSyncTrackImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    const auto* row = SVDProtoSyncTrackKeys::find(key);
    if (!row || !row->integer) {
        SVDProtoSyncItemAssertion::unknownKey("getIntegerValue", key);
        return 0;
    }
    return row->integer(*this);
}

float SVDProtoSyncTrackImportItem::getFloatValue(pm::SVImportPropertyKey key) const {
    const auto* row = SVDProtoSyncTrackKeys::find(key);
    // The row must offer a float function: the duration 0x2000005 does, while the title 0x2000001
    // is logged and gives 0.
    if (!row || !row->real) {
        SVDProtoSyncItemAssertion::unknownKey("getFloatValue", key);
        return 0.0f;
    }
    return row->real(*this);
}

pm::SV3CPPDataRef SVDProtoSyncTrackImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    const auto* row = SVDProtoSyncTrackKeys::find(key);
    if (!row || !row->data) {
        SVDProtoSyncItemAssertion::unknownKey("getDataValue", key);
        return nullptr;
    }
    return row->data(*this);
}

bool SVDProtoSyncTrackImportItem::hasValue(pm::SVImportPropertyKey key) const {
    // Keys outside the track group are refused without a log entry, so a fault here means a track
    // key that the table lacks.
    if (!pm::SVImportPropertyKeyIsTrackKey(key))
        return false;
    const auto* row = SVDProtoSyncTrackKeys::find(key);
    if (!row) {
        SVDProtoSyncItemAssertion::unknownKey("hasValue", key);
        return false;
    }
    // Rows for keys known without a value have no presence test and count as absent.
    return row->present && row->present(*this);
}

std::string SVDProtoSyncTrackImportItem::getDescription() const {
    return describe("<SVDProtoSyncTrackImportItem ", "");
}

std::vector<int64_t> SVDProtoSyncTrackImportItem::getSourceIdentifiers(bool* fromSyncStream) const {
    std::vector<int64_t> slots(pm::SV3SourceIdentifierCount, 0);
    if (fromSyncStream)
        *fromSyncStream = true;
    if (identifier() && library()) {
        const std::string& uid = libraryUID();
        const std::string& syncLibrary = syncLibraryID();
        for (size_t i = 0; i < identifier()->libraryIdentifiersCount(); ++i) {
            const auto& entry = identifier()->libraryIdentifiersAtIndex(i);
            const std::string name = entry->libraryName().value_or("");
            // The library's own uid is tried before the sync library's id, and a later entry with
            // the same name overwrites an earlier one. An entry without a name fills no slot.
            if (entry->libraryName() && name == uid)
                slots[pm::SV3SourceIdentifierLibraryPersistentID] = entry->libraryId();
            else if (entry->libraryName() && name == syncLibrary)
                slots[pm::SV3SourceIdentifierSyncLibraryID] = entry->libraryId();
        }
    }
    if (int64_t cloud = getIntegerValue(0x6000009))
        slots[pm::SV3SourceIdentifierCloudLibraryID] = cloud;
    if (int64_t purchase = getIntegerValue(0x6000006))
        slots[pm::SV3SourceIdentifierPurchaseHistoryID] = purchase;
    return slots;
}

std::vector<pm::SV3PredicatePtr> SVDProtoSyncTrackImportItem::getDeduplicationPredicates() const {
    std::vector<pm::SV3PredicatePtr> predicates;
    if (identifier() && library()) {
        const std::string& uid = libraryUID();
        const std::string& syncLibrary = syncLibraryID();
        for (size_t i = 0; i < identifier()->libraryIdentifiersCount(); ++i) {
            const auto& entry = identifier()->libraryIdentifiersAtIndex(i);
            const int64_t id = entry->libraryId();
            // An entry without a library name has to match as both ids at once: 77 finds a row
            // only if its sync id and its persistent id are both 77.
            if (!entry->libraryName())
                predicates.push_back(allOf(equalTo(pm::SV3TrackPropertySyncID, id),
                                           equalTo(pm::SV3EntityPropertyPersistentID, id)));
            else if (*entry->libraryName() == uid)
                predicates.push_back(equalTo(pm::SV3EntityPropertyPersistentID, id));
            else if (*entry->libraryName() == syncLibrary)
                predicates.push_back(equalTo(pm::SV3TrackPropertySyncID, id));
        }
    }
    if (int64_t cloud = getIntegerValue(0x6000009))
        predicates.push_back(equalTo(pm::SV3TrackPropertyStoreLongtaleID, cloud));
    if (int64_t purchase = getIntegerValue(0x6000006))
        predicates.push_back(equalTo(pm::SV3TrackPropertyPurchaseHistoryID, purchase));
    // The subscription and store item ids match only rows whose sync id is 0, so neither can pick
    // a track that already has one.
    if (int64_t subscription = getIntegerValue(0x6000029))
        predicates.push_back(
            allOf(equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, subscription),
                  equalTo(pm::SV3TrackPropertySyncID, 0)));
    if (int64_t store = getIntegerValue(0x6000001))
        predicates.push_back(allOf(equalTo(pm::SV3TrackPropertyStoreItemID, store),
                                   equalTo(pm::SV3TrackPropertySyncID, 0)));
    return predicates;
}

} // namespace songvaultd
