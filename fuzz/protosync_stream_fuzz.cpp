// Any bytes as a sync stream: cut into reads of a size the input picks, framed by the
// daemon's reader and each package's tracks and playlists handed to an import session on a
// small library, then rolled back. Nothing may crash, and no frame may cost more than the
// reader's limit.
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/sync/QMPMediaSyncPackage.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncDeleteImportItem.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncFrameReader.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncTrackImportItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

namespace pm = platform::medialib;
using songvaultd::SVDProtoSyncFrameReader;

// One mebibyte: both the limit given to the reader and the base of the check on what it buffers.
constexpr uint64_t kMaxFrame = 1 << 20;

// Built once per process and shared by all inputs, so an input must leave the library as it found
// it.
struct Fixture {
    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/protosync_stream_fuzz.XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs a writable,
        // null-terminated buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            std::abort();
        platform::setDeviceRoot(name.data());
        pm::SV3Tunestack::disableAutomaticDatabaseValidation();
        library = pm::SV3Tunestack::initWithPath(std::string(name.data()) + "/Library.db");
        platform::Error error;
        if (!library->coerceValidDatabaseWithError(&error) ||
            !library->setSyncLibraryID("phone-library"))
            std::abort();
    }
    std::shared_ptr<pm::SV3Tunestack> library;
};

// Operation type 1 adds, 2 updates and 3 removes. Any other type still builds an item and
// questions it, but the session gets nothing.
void applyTrack(Fixture& f, const pm::QMPSyncOperation& op, pm::SV3ImportSession& session) {
    if (op.operationType() == 3) {
        // A removal is made from the identifier alone; the operation's media item is not looked
        // at.
        session.removeTrack(
            std::make_shared<songvaultd::SVDProtoSyncDeleteImportItem>(f.library, op.starfoldId()));
        return;
    }
    auto item = std::make_shared<songvaultd::SVDProtoSyncTrackImportItem>(
        f.library, op.starfoldId(), op.mediaItem(), op.operationType() == 2);
    item->getDescription();
    item->getSourceIdentifiers(nullptr);
    if (op.operationType() == 1)
        session.addTrack(item);
    else if (op.operationType() == 2)
        session.updateTrack(item, false);
}

// Unlike tracks, a removed playlist uses the same item class as an added one, so its contents are
// decoded and described for removals too.
void applyPlaylist(Fixture& f, const pm::QMPSyncOperation& op, pm::SV3ImportSession& session) {
    auto item = std::make_shared<songvaultd::SVDProtoSyncContainerImportItem>(
        f.library, op.starfoldId(), op.playlist(), false);
    item->getDescription();
    if (op.operationType() == 1)
        session.addContainer(item);
    else if (op.operationType() == 2)
        session.updateContainer(item, false);
    else if (op.operationType() == 3)
        session.removeContainer(item);
}

// False once the stream is over.
bool apply(Fixture& f, const pm::QMPMediaSyncPackage& package, pm::SV3DatabaseConnection& c,
           pm::SV3ImportSession& session) {
    // A header with sync type 1 empties the library before later packages apply. The deletion uses
    // the transaction's own connection, so it is undone with the rest.
    if (package.type() == 2 && package.header() && package.header()->syncType() == 1)
        pm::SV3Container::unrestrictedAllItemsQueryWithlibrary(f.library, nullptr, {})
            .deleteAllEntitiesFromLibrary(2, c);
    // Type 3 ends the stream whatever its last-package flag says.
    if (package.type() == 3)
        return false;
    const auto& op = package.syncOperation();
    // An operation without an identifier, or with an object type other than 6 or 7, is passed over
    // and the stream goes on.
    if (package.type() == 4 && op && op->starfoldId()) {
        if (op->starfoldId()->mediaObjectType() == 6)
            applyTrack(f, *op, session);
        else if (op->starfoldId()->mediaObjectType() == 7)
            applyPlaylist(f, *op, session);
    }
    return !package.lastPackage();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();
    if (size == 0)
        return 0;
    // The first byte sets the piece size, from 1 to 64, and is not part of the stream: 65 gives 1
    // + 65 % 64 = 2.
    const size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;
    // This thread both writes and reads, so the reading end must not block: an empty socket has to
    // come back as WouldBlock for the next piece to be sent.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    fixture->library->performDatabaseTransactionWithBlock([&](pm::SV3DatabaseConnection& c) {
        pm::SV3ImportSession session(fixture->library, c, 1);
        session.begin(0, false);
        SVDProtoSyncFrameReader reader(kMaxFrame);
        platform::Data body;
        for (;;) {
            std::string failure;
            const auto status = reader.readFrame(ends[0], &body, &failure);
            // Checked after every read whatever its status, so unfinished frames are bounded too.
            // The most allowed is 1048576 + 16 = 1048592 bytes.
            if (reader.bufferedBytes() > kMaxFrame + 16)
                std::abort();
            if (status == SVDProtoSyncFrameReader::Status::Failed)
                break;
            if (status == SVDProtoSyncFrameReader::Status::WouldBlock) {
                // The sender's next piece, or its end once everything went.
                if (sent < size) {
                    // With a piece size of 4, ten bytes go out as 4, 4 and 2. A piece is written
                    // only once the reader has run dry, so the socket does not fill up and a short
                    // write counts as a failure.
                    const size_t n = std::min(chunk, size - sent);
                    if (::write(ends[1], data + sent, n) != ssize_t(n))
                        std::abort();
                    sent += n;
                } else if (ends[1] >= 0) {
                    ::close(ends[1]);
                    // Marks the end as closed, so neither a later pass nor the cleanup closes it
                    // again. The reader learns of the stream's end from this close.
                    ends[1] = -1;
                }
                continue;
            }
            auto package = pm::QMPMediaSyncPackage::initWithData(body);
            if (!package || !apply(*fixture, *package, c, session))
                break;
        }
        // Every way out of the loop comes through here, so a broken stream also finishes its
        // session.
        session.finish();
        // False rolls the transaction back, which gives the next input the same library.
        return false;
    });
    ::close(ends[0]);
    // Still open when the stream ended before all its bytes were sent.
    if (ends[1] >= 0)
        ::close(ends[1]);
    return 0;
}
