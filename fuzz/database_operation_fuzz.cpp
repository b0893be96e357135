// Arbitrary attributes and options for database operation types 1-8, run by the writer on a
// small library: any request may fail, none may crash, and one that failed leaves the rows as
// they were.
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3ConnectionPool.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace keys = platform::medialib;
using platform::Value;

// A cursor over the input, from which the entry point and its helpers draw their choices in order.
// It borrows the bytes, so they must outlive it, and the same input always gives the same choices.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    // Past the end this yields 0 for ever, so decoding needs no error path; loops that draw a
    // count also test empty(), or they would pad their results from nothing.
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    std::string text() {
        std::string out;
        // At most 11 characters, fewer if the input ends first: the bytes 14, 'a', 'b', 'c' ask
        // for 14 % 12 = 2 and give "ab".
        for (size_t n = next() % 12; n > 0 && !empty(); --n)
            out.push_back(char(next()));
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Entries are picked by a byte modulo the table's length, so adding, removing or moving one
// changes what a saved input decodes to.
const char* const kAttributeKeys[] = {
    keys::SVDatabaseOperationAttributePersistentIDsArrayKey,
    keys::SVDatabaseOperationAttributePropertiesKey,
    keys::SVDatabaseOperationAttributeValuesKey,
    keys::SVDatabaseOperationAttributeEntityClassKey,
    keys::SVDatabaseOperationAttributeStatementsKey,
    keys::SVDatabaseOperationAttributeArtworkTokenKey,
    keys::SVDatabaseOperationAttributeArtworkInterestDataKey,
    keys::SVDatabaseOperationAttributeTrackSourceKey,
    keys::SVDatabaseOperationAttributeBundleIDKey,
    keys::SVDatabaseOperationAttributeDownloadedAssetsListKey,
};

const char* const kAssetKeys[] = {
    keys::SVDatabaseOperationAttributeDownloadedAssetEntityTypeKey,
    keys::SVDatabaseOperationAttributeDownloadedAssetPersistentIdKey,
    keys::SVDatabaseOperationAttributeDownloadedAssetTrackPathKey,
    keys::SVDatabaseOperationAttributeDownloadedAssetProtectionTypeKey,
    keys::SVDatabaseOperationAttributeDownloadedAssetLyricsPathKey,
    keys::SVDatabaseOperationAttributeDownloadedAssetArtworkPathKey,
    keys::SVDatabaseOperationAttributeDownloadedAssetSavantDataPathKey,
};

const char* const kWords[] = {"SV3Track", "SV3Container", "title", "item_stats.user_rating",
                              "ROWID",    "name",         "a1",    "is_hidden",
                              "ti'tle",   "sync_id",      "",      "SV3DatabaseMetadata"};

// Statements that keep the tables in place, so later inputs meet the same library.
const char* const kStatements[] = {"INSERT OR REPLACE INTO item (item_pid, title) VALUES (?, ?)",
                                   "UPDATE item SET title = ? WHERE item_pid = ?",
                                   "INSERT INTO missing VALUES (?)", "DELETE FROM item WHERE ?"};

// Builds one value by recursion. Lists and dictionaries, cases 6 and up, can be drawn only at
// depths 0 and 1, which bounds the nesting whatever the bytes: 14 gives 14 % 8 = 6, a list, at
// depth 0, but 14 % 6 = 2, a word, at depth 2. Spent input reads as 0 and gives an empty Value.
Value valueOf(Bytes& in, int depth = 0) {
    switch (in.next() % (depth < 2 ? 8 : 6)) {
    case 0:
        return Value();
    case 1:
        // The cast to int8_t lets negative numbers turn up: 255 becomes -1.
        return Value(int64_t(int8_t(in.next())));
    case 2:
        return Value(std::string(kWords[in.next() % std::size(kWords)]));
    case 3:
        return Value(in.text());
    case 4: {
        const std::string bytes = in.text();
        return Value(platform::Data(bytes.begin(), bytes.end()));
    }
    case 5:
        return Value(in.next() % 2 == 0);
    case 6: {
        platform::Array list;
        for (size_t n = in.next() % 5; n > 0 && !in.empty(); --n)
            list.push_back(valueOf(in, depth + 1));
        return Value(list);
    }
    default: {
        if (in.next() % 2) {
            // A download's dictionary.
            platform::Dictionary asset;
            // Up to three entries; a key drawn twice keeps its last value.
            for (size_t n = in.next() % 4; n > 0 && !in.empty(); --n)
                asset[kAssetKeys[in.next() % std::size(kAssetKeys)]] = valueOf(in, depth + 1);
            return Value(asset);
        }
        platform::Dictionary statement{
            {keys::SVDatabaseStatementSQLKey,
             Value(std::string(kStatements[in.next() % std::size(kStatements)]))}};
        // The parameters may be absent, need not be a list and need not match the number of
        // placeholders.
        if (in.next() % 2)
            statement[keys::SVDatabaseStatementParametersKey] = valueOf(in, depth + 1);
        return Value(statement);
    }
    }
}

// The contents of five tables as one text, for comparing the library before and after an
// operation. A change in another table does not show here, and a query that fails adds nothing.
std::string rowsDigest(keys::SV3Tunestack& library) {
    auto connection = library.connectionPool().connectionForWriting(true, false, false);
    std::string digest;
    for (const char* table : {"item", "item_store", "item_stats", "container", "artwork"}) {
        auto result = connection->executeQuery(std::string("SELECT * FROM ") + table);
        if (result)
            digest += platform::Value(result->arrayRepresentation()).description();
    }
    library.connectionPool().checkInDatabaseConnection(connection);
    return digest;
}

// Made once per process and shared by the inputs, so rows that one operation writes are still
// there for the next.
struct Fixture {
    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/database_operation_fuzz.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            std::abort();
        platform::setDeviceRoot(name.data());
        keys::SV3Tunestack::disableAutomaticDatabaseValidation();
        library = keys::SV3Tunestack::initWithPath(std::string(name.data()) + "/Library.db");
        platform::Error error;
        if (!library->coerceValidDatabaseWithError(&error))
            std::abort();
        writer = std::make_unique<songvaultd::SVDSongvaultWriter>(
            platform::dispatch::Queue::serial("fuzz.watchdog"));
    }
    std::shared_ptr<keys::SV3Tunestack> library;
    std::unique_ptr<songvaultd::SVDSongvaultWriter> writer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();
    Bytes in(data, size);
    // Gives 0 to 9, so a number on either side of the eight types is tried too.
    const uint64_t type = in.next() % 10;
    std::optional<platform::Dictionary> attributes;
    // A multiple of 8 leaves the attributes absent, which is a different request from an empty
    // dictionary.
    if (in.next() % 8) {
        attributes.emplace();
        for (size_t n = in.next() % 6; n > 0 && !in.empty(); --n)
            (*attributes)[kAttributeKeys[in.next() % std::size(kAttributeKeys)]] = valueOf(in);
    }
    platform::Dictionary options;
    if (in.next() % 2)
        options[keys::SVDatabaseOperationOptionEnqueueSerially] = valueOf(in);
    // Here 0 sets the option, so input that has run out skips the option above but sets this one
    // and the next to empty Values.
    if (in.next() % 4 == 0)
        options[keys::SVDatabaseOperationOptionTransactionIdentifierKey] = valueOf(in);
    if (in.next() % 4 == 0)
        options[keys::SVDatabaseOperationOptionReadOnlyKey] = valueOf(in);

    // Taken anew for each input, since earlier operations may have changed the shared library.
    const std::string before = rowsDigest(*fixture->library);
    std::promise<bool> done;
    // The completion holds done by reference, so the wait below must stay: it keeps the promise
    // alive until the result arrives.
    fixture->writer->performDatabaseOperation(
        type, fixture->library, attributes, options, songvaultd::SVDClient::daemonClient(),
        [&done](bool ok, const std::optional<platform::Error>&) { done.set_value(ok); });
    // A successful operation may change rows, so the second digest is taken only after a failure.
    if (!done.get_future().get() && rowsDigest(*fixture->library) != before)
        std::abort();
    return 0;
}
