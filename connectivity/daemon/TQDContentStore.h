#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/BeneathDirectory.h"
#include "platform/fs/FileURL.h"
#include "platform/tetherlink/TQContentIndex.h"
#include "platform/tetherlink/TQSessionFile.h"
#include "platform/tetherlink/TQSessionUserInfoTransfer.h"

#include <memory>
#include <optional>
#include <string>

namespace connectivity {

// Stores what the phone sent for one app in that app's data container, beneath the folder
// of one pairing identifier. The container belongs to the app, so every step goes beneath
// the opened container and follows no link: one the app planted makes the step fail like any
// other store failure, and nothing outside the container is written or read.
class TQDContentStore {
public:
    enum class Outcome {
        Stored,
        Duplicate, // already there; nothing touched
        Refused,   // outside input that cannot be stored: a bad identifier or user info
        Failed,    // an I/O failure; what was made for it is taken back
    };
    struct FileOutcome {
        Outcome outcome = Outcome::Failed;
        std::shared_ptr<platform::tetherlink::TQSessionFile> sessionFile;
        std::optional<platform::Error> error;
    };

    // Failed when the container cannot be opened; Refused for a pairing identifier that is not
    // a plain name.
    TQDContentStore(const std::string& containerPath, const std::string& pairingID);
    bool isUsable() const { return container_.isOpen() && pairingIsPlain_; }

    // The received file moves from the daemon's spool into the transferred-files folder, its
    // description into the session-files folder, and the identifier into index, last: what a
    // cut store left without its index entry counts as not received and is stored again.
    FileOutcome storeFile(const std::string& spooledPath, const std::string& identifier,
                          const std::optional<platform::Data>& userInfoData,
                          platform::tetherlink::TQContentIndex* index);
    // The received user-info file becomes an archived transfer in the user-info inbox. Duplicate
    // when that transfer is already there (the app is told again); Refused when it is the
    // current complication user info.
    Outcome storeUserInfo(const std::string& spooledPath, const std::string& identifier,
                          platform::tetherlink::TQContentIndex* index);
    // Stores the complication's user info and makes it the current one.
    Outcome storeComplicationUserInfo(const platform::tetherlink::TQSessionUserInfoTransfer& transfer,
                                      platform::tetherlink::TQContentIndex* index);
    // The current complication user info's archive, relative to the container; none when the
    // current-complication file is missing or does not name a transfer.
    std::optional<std::string> currentComplicationUserInfoPath() const;
    // Results of the app's own transfers, in the sent folders the framework in the app wrote.
    enum class TransferKind { File, UserInfo };
    // Whether the app sent a transfer under this identifier.
    bool transferExists(TransferKind kind, const std::string& identifier) const;
    // Records the result (no error: success) beside the transfer, with its results-index entry.
    Outcome storeTransferResult(TransferKind kind, const std::string& identifier,
                                const std::optional<platform::Error>& error,
                                platform::tetherlink::TQContentIndex* index);

    // Replaces the application context.
    Outcome storeAppContext(const platform::Data& context);

    // Send, transfer and complication identifiers are UUID strings; nothing else names a
    // folder.
    static bool isUUIDString(const std::string& identifier);

private:
    using FolderFunction = platform::fs::FileURL (*)(const platform::fs::FileURL&, const std::string&);
    // The framework's folder, relative to the container.
    std::string folder(FolderFunction function) const;
    // Removes what stores cut short left being filled in the transferred-files folder.
    void removePartialFolders(const std::string& files) const;
    // Whether the index lists the identifier (no index: whatever is there counts).
    static bool isIndexed(const std::string& identifier,
                          const platform::tetherlink::TQContentIndex* index);
    // Reads a regular file of at most `most` bytes beneath the container; 0 or an error number.
    int readSmallFile(const std::string& relative, size_t most, platform::Data& bytes) const;
    // Archives the transfer into the user-info inbox under its identifier, with its index entry.
    Outcome writeUserInfoTransfer(const std::string& identifier,
                                  const platform::tetherlink::TQSessionUserInfoTransfer& transfer,
                                  platform::tetherlink::TQContentIndex* index);

    platform::fs::BeneathDirectory container_;
    std::string pairingID_;
    bool pairingIsPlain_ = false;
};

} // namespace connectivity
