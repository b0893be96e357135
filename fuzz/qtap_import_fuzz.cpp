// Any bytes as a QTAP payload file: parsed by the import's delegate as a track or a playlist
// file, every entry made into the items of all four payload sources, each asked for its
// values, and one source's items handed to an import session on a small library, then rolled
// back. Nothing may crash.
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3ImportPropertyCatalogue.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/qtap/QTAPParser.h"
#include "songlibrary/Daemon/Import/QTAPParserDelegate.h"
#include "songlibrary/Daemon/Import/SVDHearthcastContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDHearthcastTrackImportItem.h"
#include "songlibrary/Daemon/Import/SVDPairwiseContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDPairwiseImportItem.h"
#include "songlibrary/Daemon/Import/SVDPurchaseHistoryImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPContainerDeleteImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPDeleteImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPPayloadConsumer.h"
#include "songlibrary/Daemon/Import/SVDSubscriptionContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDSubscriptionImportItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace pm = platform::medialib;
using ItemRef = std::shared_ptr<pm::SV3ImportItem>;
using Element = songvaultd::SVDQTAPPayloadConsumer::Element;

// Session source numbers, indexed by the source picked from the input. The order must match the
// item arrays in Consumer: index 2 is the Hearthcast items and source 0.
constexpr int kSessionSources[] = {4, 2, 0, 6};

// Made once and kept for the whole process. Inputs share this library, which stays the same
// between them because each transaction is rolled back.
struct Fixture {
    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/qtap_import_fuzz.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            std::abort();
        platform::setDeviceRoot(name.data());
        pm::SV3Tunestack::disableAutomaticDatabaseValidation();
        library = pm::SV3Tunestack::initWithPath(std::string(name.data()) + "/Library.db");
        platform::Error error;
        if (!library->coerceValidDatabaseWithError(&error))
            std::abort();
        // Chapter URLs may name files in the device root made here, and nothing else.
        root = std::make_shared<const songvaultd::SVDImportPayloadRoot>(std::string("/"));
    }
    std::shared_ptr<pm::SV3Tunestack> library;
    std::shared_ptr<const songvaultd::SVDImportPayloadRoot> root;
};

// Every answer of an item, for every key the library knows.
void askEverything(pm::SV3ImportItem& item) {
    // The answers are dropped; asking is the test. This runs before an item reaches the session,
    // so even items the session never sees are fully exercised.
    item.isValid();
    item.getDescription();
    item.getSourceIdentifiers(nullptr);
    item.getDeduplicationPredicates();
    item.canInsertIntoPurchasedPlaylist();
    std::vector<pm::SVImportPropertyKey> keys;
    for (const auto& row : pm::SV3ImportPropertyCatalogue::rows())
        keys.push_back(row.key);
    // Ignored keys are asked for as well, so an item also has to cope with keys outside the
    // catalogue's rows.
    for (const auto key : pm::SV3ImportPropertyCatalogue::ignoredKeys())
        keys.push_back(key);
    for (const auto key : keys) {
        // Each key is asked for as every type, whatever type its value has, so mismatched
        // conversions are covered too.
        item.hasValue(key);
        item.getIntegerValue(key);
        item.getStringValue(key);
        item.getFloatValue(key);
        // Reading the last byte shows that the reported length is really backed by memory, and
        // volatile keeps the read from being optimised away. The length test stops length - 1 from
        // wrapping on empty data.
        if (auto data = item.getDataValue(key); data && data->length() > 0) {
            volatile uint8_t last = data->bytes()[data->length() - 1];
            (void)last;
        }
    }
}

// Receives what the delegate parses and turns it into items and session calls. It only borrows the
// fixture and the session, so it must not outlive the transaction block that creates them.
class Consumer : public songvaultd::SVDQTAPPayloadConsumer {
public:
    Consumer(Fixture& fixture, pm::SV3ImportSession& session, size_t source)
        : fixture_(fixture), session_(session), source_(source) {}

    bool isCancelled() const override { return false; }
    // Malformed input is expected, so a parse error is no finding. The entry point finishes the
    // session either way.
    void finishParsingWithError(std::optional<platform::Error>) override {}
    // Update types and item counts are accepted whatever they say, so a wrong count does not stop
    // the entries from being read.
    bool processUpdateType(uint8_t) override { return true; }
    bool processTrackItemCount(int32_t) override { return true; }
    bool processContainerItemCount(int32_t) override { return true; }
    // Builds all four kinds of item from the one element, but hands over only the one matching the
    // session's source. The session's answer goes back to the delegate.
    bool processTrackElement(const Element& element) override {
        const ItemRef items[] = {
            std::make_shared<songvaultd::SVDPurchaseHistoryImportItem>(element, 1, 7,
                                                                       fixture_.root),
            std::make_shared<songvaultd::SVDPairwiseImportItem>(element),
            std::make_shared<songvaultd::SVDHearthcastTrackImportItem>(element),
            std::make_shared<songvaultd::SVDSubscriptionImportItem>(element)};
        for (const auto& item : items)
            askEverything(*item);
        return session_.addTrack(items[source_]);
    }
    // The same list of ids goes to each of the four items, so every kind sees identical input.
    bool processContainerElement(const Element& element, std::vector<int64_t> ids) override {
        const ItemRef items[] = {
            std::make_shared<songvaultd::SVDQTAPContainerImportItem>(element, ids),
            std::make_shared<songvaultd::SVDPairwiseContainerImportItem>(element, ids),
            std::make_shared<songvaultd::SVDHearthcastContainerImportItem>(element, ids, 5),
            std::make_shared<songvaultd::SVDSubscriptionContainerImportItem>(element, ids)};
        for (const auto& item : items)
            askEverything(*item);
        // The Hearthcast item takes its persistent ID from its own value for this key. That
        // happens after the questions, so they see the item without it, and before the session,
        // which receives this item only when source_ is 2.
        items[2]->setPersistentID(items[2]->getIntegerValue(0xB000001));
        return session_.addContainer(items[source_]);
    }
    // A deletion carries just an id. One item class serves all sources, told apart by the number
    // the session was opened with.
    bool processDeletedTrackId(int64_t id) override {
        return session_.removeTrack(
            std::make_shared<songvaultd::SVDQTAPDeleteImportItem>(kSessionSources[source_], id));
    }
    bool processDeletedContainerId(int64_t id) override {
        return session_.removeContainer(
            std::make_shared<songvaultd::SVDQTAPContainerDeleteImportItem>(kSessionSources[source_],
                                                                           id));
    }

private:
    Fixture& fixture_;
    pm::SV3ImportSession& session_;
    size_t source_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();
    if (size == 0)
        return 0;
    // The first byte holds the choices: bit 0 the file kind, bits 1 and 2 the source, bit 3 the
    // flag given to begin. For 0x0D that is a playlist file, source index 6 % 4 = 2, so session
    // source 0, with the flag set.
    const bool playlists = data[0] & 1;
    const size_t source = (data[0] >> 1) % 4;
    // The payload starts after the choice byte; a one-byte input gives an empty stream, which is
    // parsed like any other.
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    fixture->library->performDatabaseTransactionWithBlock([&](pm::SV3DatabaseConnection& c) {
        pm::SV3ImportSession session(fixture->library, c, kSessionSources[source]);
        session.begin(0, (data[0] & 8) != 0);
        Consumer consumer(*fixture, session, source);
        auto parser = std::make_shared<platform::QTAP::Parser>(stream);
        auto delegate =
            std::make_shared<songvaultd::QTAPParserDelegate>(consumer, parser, playlists);
        // The delegate needs the parser when it is constructed, so it can be attached only
        // afterwards, and must be before parsing starts.
        parser->setDelegate(delegate);
        // The result is not looked at: entries handed over before a failure stay in the session,
        // and finish runs on them.
        parser->parse();
        session.finish();
        // False rolls back everything the session did.
        return false;
    });
    return 0;
}
