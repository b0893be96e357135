#pragma once

#include "songlibrary/Daemon/Import/SVDImportOperation.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncImportItem.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace platform::dispatch {
class ReadSource;
class Semaphore;
} // namespace platform::dispatch

namespace platform::medialib {
class QMPMediaSyncPackage;
class QMPSyncError;
class QMPSyncHeader;
class QMPSyncOperation;
class SV3DatabaseConnection;
class SV3ImportSession;
} // namespace platform::medialib

namespace songvaultd {

class SVDProtoSyncFrameReader;
class SVDProtoSyncTrackImportItem;

// Source 7: a stream of sync packages read without blocking from the request's descriptor
// (a pipe, a socket or a file), its tracks and playlists handed to one import session, all
// in one writer transaction. Anything short of the last package rolls the library back.
class SVDProtoSyncImportOperation : public SVDImportOperation {
public:
    static constexpr uint64_t kSource = 7;
    // How long the stream may stay silent.
    static constexpr int kDataWaitSeconds = 60;

    explicit SVDProtoSyncImportOperation(ImportPtr import);
    ~SVDProtoSyncImportOperation() override;

    uint64_t importSource() const override { return kSource; }
    void main() override;
    // Also ends a wait for data at once.
    void cancel() override;

private:
    enum class Outcome { Ok, Failed };

    bool performImportWithTransaction(const std::shared_ptr<SVDActiveTransaction>& transaction);
    bool startReading(int fd);
    void stopReading();
    bool waitForData();
    Outcome readPackages(int fd, platform::medialib::SV3ImportSession& session);
    bool finishImport(Outcome outcome, platform::medialib::SV3ImportSession& session);
    bool clearRecentCounts();

    bool processSyncPackage(const platform::medialib::QMPMediaSyncPackage& package,
                            platform::medialib::SV3ImportSession& session);
    bool processSyncHeader(const platform::medialib::QMPSyncHeader& header);
    bool processSyncError(const platform::medialib::QMPSyncError& error);
    bool processSyncOperation(const platform::medialib::QMPSyncOperation& operation,
                              platform::medialib::SV3ImportSession& session);
    bool beginSession(platform::medialib::SV3ImportSession& session);
    bool processMediaItemOperation(const platform::medialib::QMPSyncOperation& operation,
                                   platform::medialib::SV3ImportSession& session);
    bool insertTrack(const std::shared_ptr<SVDProtoSyncTrackImportItem>& item,
                     platform::medialib::SV3ImportSession& session);
    bool updateTrack(const std::shared_ptr<SVDProtoSyncTrackImportItem>& item,
                     platform::medialib::SV3ImportSession& session);
    bool applyServerStats(const SVDProtoSyncTrackImportItem& item);
    bool processPlaylistOperation(const platform::medialib::QMPSyncOperation& operation,
                                  platform::medialib::SV3ImportSession& session);
    void unlinkUnavailableMediaItems();
    void countPackage();

    uint32_t totalSyncPackageCount_ = 0;
    uint32_t syncPackageNum_ = 0;
    bool syncSessionStarted_ = false;
    int32_t syncType_ = 0;
    std::shared_ptr<platform::medialib::SV3DatabaseConnection> connection_;
    bool isServerImport_ = false;
    SVDProtoSyncImportItem::SharedLibraryIDs libraryIDs_;
    std::set<int64_t> syncIdsToUnlink_;

    std::mutex sourceMutex_;
    std::shared_ptr<platform::dispatch::ReadSource> readSource_;
    std::shared_ptr<platform::dispatch::Semaphore> dataSignal_;
};

} // namespace songvaultd
