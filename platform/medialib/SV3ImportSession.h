#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/SV3ImportItem.h"
#include "platform/medialib/SV3ImportPropertyCatalogue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::medialib {

class SV3DatabaseConnection;
class SV3EntityClass;
class SV3Tunestack;

// Writes one import source's tracks and playlists into a library, inside a savepoint of the
// connection's transaction. The rules are in IMPORT.md.
class SV3ImportSession {
public:
    using ItemRef = std::shared_ptr<SV3ImportItem>;

    SV3ImportSession(std::shared_ptr<SV3Tunestack> library, SV3DatabaseConnection& connection,
                     int sourceType);
    // Without finish, rolls back everything the session wrote.
    ~SV3ImportSession();
    SV3ImportSession(const SV3ImportSession&) = delete;
    SV3ImportSession& operator=(const SV3ImportSession&) = delete;

    bool begin(uint32_t expectedCount, bool fullUpdate);
    bool addTrack(const ItemRef& item);
    // With onlyExisting an item that matches no track is skipped.
    bool updateTrack(const ItemRef& item, bool onlyExisting);
    bool removeTrack(const ItemRef& item);
    bool addContainer(const ItemRef& item);
    bool updateContainer(const ItemRef& item, bool onlyExisting);
    bool removeContainer(const ItemRef& item);
    bool finish();

    int getSourceType() const { return sourceType_; }
    SV3DatabaseConnection& getDatabaseConnection() const { return *connection_; }

private:
    enum class State { Idle, Begun, Ended };
    struct Kind;
    struct Assignment {
        uint16_t column;
        bool onlyIfUnset;
        Value value;
    };

    bool place(SV3ImportItem& item, const Kind& kind, bool insertIfMissing);
    std::optional<int64_t> match(const SV3ImportItem& item, const Kind& kind);
    std::optional<int64_t> newPersistentID(const SV3ImportItem& item, const Kind& kind);
    bool write(const SV3ImportItem& item, const Kind& kind, int64_t persistentID, bool inserted);
    bool writeTable(const SV3ImportItem& item, const Kind& kind, size_t table,
                    std::vector<Assignment>& assignments, int64_t persistentID, bool inserted);
    const std::string& upsertStatement(const Kind& kind, size_t table,
                                       const std::vector<Assignment>& assignments);
    const std::string& updateStatement(const Kind& kind, size_t table,
                                       const std::vector<Assignment>& assignments);
    bool writeTrackList(const SV3ImportItem& item, int64_t containerID);
    std::optional<int64_t> trackForListID(int64_t id);
    bool addToPurchasedPlaylist(int64_t trackID);
    bool remove(const SV3ImportItem& item, const Kind& kind);
    bool dropSource(const Kind& kind, int64_t persistentID);
    bool removeUntouched(const Kind& kind);
    bool recordRevisions();
    bool exists(const Kind& kind, int64_t persistentID);

    const Kind& tracks() const;
    const Kind& containers() const;

    std::shared_ptr<SV3Tunestack> library_;
    std::shared_ptr<SV3DatabaseConnection> connection_;
    int sourceType_;
    // The column of the source's identity among each kind's columns (-1 for none): asked at
    // every write.
    int identityColumns_[2];
    State state_ = State::Idle;
    bool fullUpdate_ = false;
    size_t depth_ = 0;
    bool addedOrRemoved_ = false;
    std::set<int64_t> placed_[2];
    std::set<int64_t> changed_[2];
    int64_t nextID_[2] = {0, 0};
    std::unordered_map<std::string, std::string> statements_;
};

} // namespace platform::medialib
