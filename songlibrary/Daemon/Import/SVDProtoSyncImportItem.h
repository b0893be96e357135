#pragma once

#include "platform/medialib/SV3ImportItem.h"
#include "platform/medialib/sync/QMPObjectIdentifier.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::medialib {
class SV3Tunestack;
}

namespace songvaultd {

// What every item of a sync stream shares: the library it goes into, the object identifier
// of its operation, and whether the stream is a server import.
class SVDProtoSyncImportItem : public platform::medialib::SV3ImportItem {
public:
    using Library = std::shared_ptr<platform::medialib::SV3Tunestack>;
    using Identifier = std::shared_ptr<platform::medialib::QMPObjectIdentifier>;
    // The library's own id and the syncing library's as a stream's import read them once:
    // reading them for every item cost more than writing its rows.
    struct LibraryIDs {
        std::string libraryUID;
        std::string syncLibraryID;
    };
    using SharedLibraryIDs = std::shared_ptr<const LibraryIDs>;

    // Without ids, the item reads them from the library itself.
    SVDProtoSyncImportItem(Library library, Identifier identifier, bool serverImport,
                           SharedLibraryIDs ids = nullptr);
    ~SVDProtoSyncImportItem() override;

    // " [name : id] " for each of the identifier's library identifiers.
    std::string getDescription() const override;

    const Library& library() const { return library_; }
    const Identifier& identifier() const { return identifier_; }
    bool isServerImport() const { return serverImport_; }
    // The library's sync id for an identifier (its last entry named by the library's sync
    // library id); 0 when unknown or none.
    int64_t syncIdFor(const Identifier& identifier) const;
    // The library's own id and the syncing library's, read at most once per item.
    const std::string& libraryUID() const;
    const std::string& syncLibraryID() const;

protected:
    // The address and the identifier list, after the class's own opening.
    std::string describe(const std::string& opening, const std::string& middle) const;

private:
    const bool serverImport_;
    const Library library_;
    const Identifier identifier_;
    const SharedLibraryIDs ids_;
    mutable std::optional<std::string> libraryUID_;
    mutable std::optional<std::string> syncLibraryID_;
};

} // namespace songvaultd
