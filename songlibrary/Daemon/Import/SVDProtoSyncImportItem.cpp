/*
 * Holds what each item of a sync stream carries and answers id questions from it. Library ids come
 * from the shared set when one was given; otherwise the first call asks the library and caches the
 * answer. syncIdFor relies on those ids, and describe puts the identifier list into log text.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncImportItem.h"

#include "platform/medialib/SV3Tunestack.h"

#include <sstream>

namespace songvaultd {

SVDProtoSyncImportItem::SVDProtoSyncImportItem(Library library, Identifier identifier,
                                               bool serverImport, SharedLibraryIDs ids)
    : serverImport_(serverImport), library_(std::move(library)), identifier_(std::move(identifier)),
      ids_(std::move(ids)) {}

SVDProtoSyncImportItem::~SVDProtoSyncImportItem() = default;

const std::string& SVDProtoSyncImportItem::libraryUID() const {
    if (ids_)
        return ids_->libraryUID;
    // A null library is cached as an empty string, so later calls don't ask again.
    if (!libraryUID_)
        libraryUID_ = library_ ? library_->libraryUID() : std::string();
    return *libraryUID_;
}

const std::string& SVDProtoSyncImportItem::syncLibraryID() const {
    if (ids_)
        return ids_->syncLibraryID;
    if (!syncLibraryID_)
        syncLibraryID_ = library_ ? library_->syncLibraryID() : std::string();
    return *syncLibraryID_;
}

// The library's rule, with its sync library id read once: each library call reads it anew.
int64_t SVDProtoSyncImportItem::syncIdFor(const Identifier& identifier) const {
    // Without the empty check, an entry with an empty name would match a library that has no sync
    // id.
    if (!identifier || syncLibraryID().empty())
        return 0;
    int64_t syncId = 0;
    for (size_t i = 0; i < identifier->libraryIdentifiersCount(); ++i) {
        const auto& entry = identifier->libraryIdentifiersAtIndex(i);
        // No break, so a later match wins: entries A:5, B:7, A:9 with sync library id A give 9.
        if (entry->libraryName() == syncLibraryID())
            syncId = entry->libraryId();
    }
    return syncId;
}

std::string SVDProtoSyncImportItem::getDescription() const {
    std::string text;
    if (!identifier_)
        return text;
    for (size_t i = 0; i < identifier_->libraryIdentifiersCount(); ++i) {
        const auto& entry = identifier_->libraryIdentifiersAtIndex(i);
        const auto& name = entry->libraryName();
        text += " [" + (name ? *name : std::string("<null>")) + " : " +
                std::to_string(entry->libraryId()) + "] ";
    }
    return text;
}

std::string SVDProtoSyncImportItem::describe(const std::string& opening,
                                             const std::string& middle) const {
    std::ostringstream out;
    // The qualified call keeps to this class's list even when a subclass overrides getDescription
    // by calling describe.
    out << opening << static_cast<const void*>(this) << middle
        << SVDProtoSyncImportItem::getDescription();
    return out.str();
}

} // namespace songvaultd
