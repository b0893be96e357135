#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"
#include "platform/tube/ValueCoding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::medialib {

// What a client asks the library daemon to import, and from where.
class SV3DatabaseImport {
public:
    virtual ~SV3DatabaseImport() = default;

    Data trackData;
    Data playlistData;
    std::string libraryPath;
    bool isSuspendable = false;
    int64_t preferredVideoQuality = 0;
    int64_t storeAccountID = 0;
    uint32_t hearthcastBasePlaylistID = 0;
    bool tracksAreLibraryOwnedContent = false;
    bool playlistsAreLibraryOwnedContent = false;
    bool isPendingMatch = false;
    // The sync stream, when the import reads one.
    std::optional<FileDescriptor> fileHandle;
    bool isServerImport = false;
    std::string syncLibraryID;
    bool isLongtaleEnabled = false;
    bool isResetSync = false;
    std::string syncAnchor;

    // Every field of this request into another, of this class or a subclass.
    void copyInto(SV3DatabaseImport& target) const;

    // Each field with its name on the wire, in order.
    template <class F> static void forEachField(F&& f) {
        f("trackData", &SV3DatabaseImport::trackData);
        f("playlistData", &SV3DatabaseImport::playlistData);
        f("libraryPath", &SV3DatabaseImport::libraryPath);
        f("isSuspendable", &SV3DatabaseImport::isSuspendable);
        f("preferredVideoQuality", &SV3DatabaseImport::preferredVideoQuality);
        f("storeAccountID", &SV3DatabaseImport::storeAccountID);
        f("hearthcastBasePlaylistID", &SV3DatabaseImport::hearthcastBasePlaylistID);
        f("tracksAreLibraryOwnedContent", &SV3DatabaseImport::tracksAreLibraryOwnedContent);
        f("playlistsAreLibraryOwnedContent", &SV3DatabaseImport::playlistsAreLibraryOwnedContent);
        f("isPendingMatch", &SV3DatabaseImport::isPendingMatch);
        f("fileHandle", &SV3DatabaseImport::fileHandle);
        f("isServerImport", &SV3DatabaseImport::isServerImport);
        f("syncLibraryID", &SV3DatabaseImport::syncLibraryID);
        f("isLongtaleEnabled", &SV3DatabaseImport::isLongtaleEnabled);
        f("isResetSync", &SV3DatabaseImport::isResetSync);
        f("syncAnchor", &SV3DatabaseImport::syncAnchor);
    }
};

using SV3DatabaseImportRef = std::shared_ptr<SV3DatabaseImport>;

// One dictionary: each field under its name, the descriptor as a descriptor value; absent
// fields keep their defaults. A request with a field of the wrong type decodes as none.
struct SV3DatabaseImportCoding {
    static constexpr tube::Param param{tube::ArgType::Dictionary, true};
    static SV3DatabaseImportRef decode(const Value& v);
    static std::optional<SV3DatabaseImportRef> read(const Value& v);
    static Value encode(const SV3DatabaseImportRef& request);
};

} // namespace platform::medialib

namespace platform::tube {
template <>
struct ValueCoding<medialib::SV3DatabaseImportRef> : medialib::SV3DatabaseImportCoding {};
} // namespace platform::tube
