// A media sync stream from a client's descriptor: frames are read off the front of the bytes
// as the import reads them, and every package read is walked through its accessors, copied,
// described and written again. Writing what was read and reading that back must give the
// same bytes; a crash, a leak or a differing re-encoding is a finding.
#include "platform/medialib/sync/QMPMediaSyncFrame.h"
#include "platform/medialib/sync/QMPMediaSyncPackage.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace platform;
using namespace platform::medialib;

namespace {

void walkIdentifier(const QMPObjectIdentifier* identifier) {
    if (!identifier)
        return;
    for (size_t i = 0; i < identifier->libraryIdentifiersCount(); ++i)
        (void)identifier->libraryIdentifiersAtIndex(i)->libraryName();
}

void walk(const QMPMediaSyncPackage& package) {
    const auto& operation = package.syncOperation();
    if (!operation)
        return;
    walkIdentifier(operation->starfoldId().get());
    if (const auto& item = operation->mediaItem()) {
        if (const auto& song = item->song()) {
            if (song->album() && song->album()->artist())
                (void)song->album()->artist()->sortName();
            if (song->playbackInfo())
                (void)song->playbackInfo()->startTime();
        }
        if (item->tvShow() && item->tvShow()->series())
            (void)item->tvShow()->series()->name();
    }
    if (const auto& playlist = operation->playlist()) {
        walkIdentifier(playlist->parentIdentifier().get());
        for (size_t i = 0; i < playlist->itemsCount(); ++i)
            walkIdentifier(playlist->itemsAtIndex(i).get());
    }
}

void check(const QMPMediaSyncPackage& package) {
    walk(package);
    (void)package.description();
    (void)package.copy()->isEqual(package);
    const Data once = package.data();
    const auto again = QMPMediaSyncPackage::initWithData(once);
    if (!again || again->data() != once)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    if (auto whole = QMPMediaSyncPackage::initWithData(bytes))
        check(*whole);
    bool failed = false;
    while (auto frame = QMPReadMediaSyncFrame(bytes, &failed)) {
        check(*frame->package);
        if (frame->package->lastPackage())
            break;
        bytes = bytes.subspan(frame->size);
    }
    return 0;
}
