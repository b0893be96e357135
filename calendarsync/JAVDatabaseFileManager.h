#pragma once

#include <optional>
#include <string>

// Where the pairing's state files live: the active pairing's storage folder, plus the
// daemon's own folder in it. It keeps nothing; every call asks the paired-device registry
// again, so a new active pairing gives new paths from then on.
class JAVDatabaseFileManager {
public:
    static constexpr const char* kFolderName = "AgendakitSync";

    // The active pairing's storage path; none without a pairing.
    std::optional<std::string> pairingStorePath() const;
    // The pairing identifier's canonical UUID string; none without a pairing.
    std::optional<std::string> pairingID() const;
    // The path of a state file in the daemon's folder, which is made when missing; none
    // without a pairing.
    std::optional<std::string> syncStateDBPathFor(const std::string& fileName) const;
    // Makes the database file at `path` when missing, 0600 either way (SQLite's journals take
    // its mode); never through a link. False when it cannot.
    static bool preparePrivateFile(const std::string& path);
};
