#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace workspaced {

// The registry's property list: the app and placeholder records, the knowledge UUID and a
// sequence number that grows with every change; placeholder progress in a small property list
// of its own beside it, so that a progress change, many per install, does not write every
// record again. Every change is written atomically before it is answered. Not thread-safe: the
// registry queue owns it.
class WSStore {
public:
    // A host path of the property list.
    explicit WSStore(std::string path);

    // Reads the file; a missing one starts empty, a corrupt one is set aside and rebuilt
    // under a new UUID (logged). Always leaves a knowledge UUID.
    void load();
    // Starts over under a new UUID, keeping the records.
    platform::Uuid rebuild();

    const platform::Uuid& knowledgeUUID() const { return uuid_; }
    uint64_t sequenceNumber() const { return sequence_; }

    const platform::Dictionary& applications() const { return applications_; }
    const platform::Dictionary& placeholders() const { return placeholders_; }
    const platform::Dictionary* application(const std::string& id) const;
    const platform::Dictionary* placeholder(const std::string& id) const;
    const platform::Dictionary* progress(const std::string& id) const;

    // Each bumps the sequence number, stamps the record with it and saves; false when the
    // file could not be written (the change is then undone).
    bool putApplication(const std::string& id, platform::Dictionary record);
    bool putPlaceholder(const std::string& id, platform::Dictionary record);
    bool removeApplication(const std::string& id);
    bool removePlaceholder(const std::string& id);
    // Progress changes are saved without a new sequence number.
    bool putProgress(const std::string& id, platform::Dictionary progress);
    // Kept only once saved; false (and nothing kept) when the file could not be written.
    bool appendOpenedURL(platform::Dictionary entry);
    // Install coordinators, by app; saved without a new sequence number.
    const platform::Dictionary& coordinators() const { return coordinators_; }
    bool putCoordinator(const std::string& id, platform::Dictionary coordinator);

    const std::string& path() const { return path_; }
    // Whether load found the file corrupt and started over.
    bool startedOverAfterCorruption() const { return corruptionFound_; }

    // The fault a test arms (simkernel's armFault) to make the next saves fail.
    static constexpr const char* kSaveFault = "workspaced.store.save";

private:
    bool save();
    bool saveProgress();
    std::string progressPath() const { return path_ + ".progress"; }
    bool change(platform::Dictionary& table, const std::string& id,
                std::optional<platform::Dictionary> record);
    void startOver(const std::string& why);

    std::string path_;
    platform::Uuid uuid_;
    uint64_t sequence_ = 0;
    platform::Dictionary applications_;
    platform::Dictionary placeholders_;
    platform::Dictionary progress_;
    platform::Array openedURLs_;
    platform::Dictionary coordinators_;
    bool corruptionFound_ = false;
};

} // namespace workspaced
