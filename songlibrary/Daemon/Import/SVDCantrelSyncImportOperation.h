#pragma once

#include "songlibrary/Daemon/Import/SVDImportOperation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::medialib {
class SV3DatabaseConnection;
class SV3ImportSession;
} // namespace platform::medialib

namespace songvaultd {

// Source 5: a desktop sync. The operation files ("Sync_*.plist") of the sync directory, in
// name order, or the operations the request carries, go through one import session in one
// writer transaction; playlists follow every track. After a whole sync the media files of new
// tracks are checked, recent counts are reset, and once committed the revision and the sync
// anchor are recorded. Files are read beneath the media root only, never through a link.
class SVDCantrelSyncImportOperation : public SVDImportOperation {
public:
    static constexpr uint64_t kSource = 5;
    static constexpr const char* kSyncDirectory = "/var/mobile/Media/Cantrel_Control/Sync/Media/";

    explicit SVDCantrelSyncImportOperation(ImportPtr import);
    ~SVDCantrelSyncImportOperation() override;

    uint64_t importSource() const override { return kSource; }
    void main() override;

    // The operation files of a directory: "Sync_*.plist", as full paths in plain byte order.
    static std::vector<std::string> syncPlistFilesFromDirectory(const std::string& directory);

private:
    using Session = platform::medialib::SV3ImportSession;

    bool performImportWithTransaction(const std::shared_ptr<SVDActiveTransaction>& transaction);
    bool performImportOfTrackData(const platform::Data& data,
                                  const std::shared_ptr<SVDActiveTransaction>& transaction);
    bool performImportOfOperation(const platform::Dictionary& operation,
                                  const std::shared_ptr<SVDActiveTransaction>& transaction);
    bool performImportFromPlistFiles(const std::vector<std::string>& files,
                                     const std::shared_ptr<SVDActiveTransaction>& transaction);
    bool applyFiles(const std::vector<std::string>& files, Session& session,
                    platform::Array& deferred, uint32_t expected);
    bool finishSync(const std::shared_ptr<SVDActiveTransaction>& transaction);
    std::optional<platform::Array> syncOperationsFromPlistFile(const std::string& file);

    bool processSyncOperation(const platform::Dictionary& operation, Session& session);
    bool processInsertTrack(const platform::Dictionary& operation, Session& session);
    bool processUpdateTrack(const platform::Dictionary& operation, Session& session);
    bool processDeleteTrack(const platform::Dictionary& operation, Session& session);
    bool processInsertPlaylist(const platform::Dictionary& operation, Session& session);
    bool processUpdatePlaylist(const platform::Dictionary& operation, Session& session);
    bool processDeletePlaylist(const platform::Dictionary& operation, Session& session);
    bool processUpdateDBInfo(const platform::Dictionary& operation, Session& session);
    std::optional<platform::Dictionary> dbInfoValuesForStep(const platform::Dictionary& operation);
    void processSavantConfig(const platform::Dictionary& config);
    void storeVelbinIDs(const platform::Dictionary& ids);
    void removeOwnPurchasesPlaylists(Session& session);
    void deleteContainersOfKind(int64_t kind, Session& session);
    bool isPrimaryContainer(const platform::Dictionary& operation) const;
    void recoverExistingAsset(const std::string& location, int64_t persistentID);
    void enqueueCommitRecord(const std::shared_ptr<SVDActiveTransaction>& transaction);
    platform::Value modifiedPlaylists() const;

    std::shared_ptr<platform::medialib::SV3DatabaseConnection> connection_;
    bool longtaleIsEnabled_ = false;
    bool resetSync_ = false;
    int64_t devicePrimaryContainer_ = 0;
    std::map<int64_t, std::string> cachedPIDToLocation_;
    std::set<int64_t> importedPlaylists_;
};

} // namespace songvaultd
