// Any bytes as a desktop sync operation file: decoded as a property list, each operation of
// its "operations" dispatched by kind to a track or playlist item, every key asked, and the
// item handed to an import session on a small library, then rolled back. Nothing may crash.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3ImportPropertyCatalogue.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Tunestack.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncTrackImportItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace pm = platform::medialib;
using platform::Value;

// One library in a new temporary folder serves the whole process, as creating and validating it
// for each input would be slow. It stays usable between inputs because their transactions are not
// kept.
struct Fixture {
    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/desktop_sync_fuzz.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkdtemp writes the final name over the X's, hence the writable, null-terminated copy of
        // the pattern.
        if (!mkdtemp(name.data()))
            std::abort();
        platform::setDeviceRoot(name.data());
        pm::SV3Tunestack::disableAutomaticDatabaseValidation();
        library = pm::SV3Tunestack::initWithPath(std::string(name.data()) + "/Library.db");
        platform::Error error;
        if (!library->coerceValidDatabaseWithError(&error))
            std::abort();
    }
    std::shared_ptr<pm::SV3Tunestack> library;
};

// Every catalogued key through every getter.
void askAll(pm::SV3ImportItem& item) {
    // Each key goes through all the getters whatever its type, so a string is also asked for as a
    // number and the other way round.
    for (const auto& row : pm::SV3ImportPropertyCatalogue::rows()) {
        item.hasValue(row.key);
        item.getStringValue(row.key);
        item.getIntegerValue(row.key);
        item.getFloatValue(row.key);
        if (auto data = item.getDataValue(row.key))
            data->toVector();
    }
    item.getDescription();
    item.getSourceIdentifiers(nullptr);
    item.getDeduplicationPredicates();
}

// Picks the item class and session call from the operation's kind; a kind that matches no name
// below is skipped without an error.
void dispatch(const platform::Dictionary& operation, pm::SV3ImportSession& session) {
    const auto found = operation.find("operation");
    const std::string kind =
        found != operation.end() && found->second.isString() ? found->second.asString() : "";
    if (kind == "insert_track" || kind == "update_track" || kind == "delete_track") {
        // The item gets the whole operation dictionary, so its getters meet whatever types the
        // input put there.
        auto item = std::make_shared<songvaultd::SVDCantrelSyncTrackImportItem>(operation);
        askAll(*item);
        if (kind == "insert_track")
            session.addTrack(item);
        else if (kind == "update_track")
            session.updateTrack(item, false);
        else
            session.removeTrack(item);
    } else if (kind == "insert_playlist" || kind == "update_playlist" ||
               kind == "delete_playlist") {
        // The flag is false only for a deletion. Insert and update are not told apart after this:
        // "update_playlist" passes true and ends in addContainer, just as "insert_playlist" does.
        auto item = std::make_shared<songvaultd::SVDCantrelSyncContainerImportItem>(
            operation, kind != "delete_playlist");
        askAll(*item);
        if (kind == "delete_playlist")
            session.removeContainer(item);
        else
            session.addContainer(item);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();
    auto plist = platform::readPropertyList(std::span<const uint8_t>(data, size));
    // Input of the wrong shape is turned away here and just below, before a transaction is opened.
    if (!plist.ok() || !plist->isDictionary())
        return 0;
    const auto operations = plist->asDictionary().find("operations");
    if (operations == plist->asDictionary().end() || !operations->second.isArray())
        return 0;
    // The session works on the transaction's own connection, so its writes fall under the
    // rollback. begin comes before the first item and finish after the last, even when the list is
    // empty.
    fixture->library->performDatabaseTransactionWithBlock([&](pm::SV3DatabaseConnection& c) {
        pm::SV3ImportSession session(fixture->library, c, 3);
        session.begin(0, false);
        for (const auto& operation : operations->second.asArray())
            if (operation.isDictionary())
                dispatch(operation.asDictionary(), session);
        session.finish();
        // Returning false makes the transaction roll back, so one input's tracks and playlists do
        // not carry over and a crash can be replayed from its input alone.
        return false;
    });
    return 0;
}
