#include "connectivity/daemon/TQDContentStore.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/tetherlink/TQContainerFolders.h"
#include "platform/tetherlink/TQNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace connectivity {

namespace {

using platform::fs::FileURL;
using platform::fs::kProtectionClassC;
using namespace platform::tetherlink;

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

struct TransferRow {
    TQDContentStore::TransferKind kind;
    FileURL (*folder)(const FileURL&, const std::string&);
    const char* transferFile; // written by the framework in the app when it sent the transfer
    const char* resultsFile;
    const char* errorKey;
    const char* folderFailure;
    const char* archiveFailure;
    const char* writeFailure;
};

constexpr std::array<TransferRow, 2> kTransfers{{
    {TQDContentStore::TransferKind::File, TQFileTransfersURLInContainer, TQFileTransferDataFileName,
     TQFileTransferResultsFileName, TQFileTransferResultErrorKey,
     "error creating outgoing file transfer path %{public}@ due to %{public}@",
     "error serializing file transfer result %{public}@",
     "error writing file transfer result to disk %{public}@ due to %{public}@"},
    {TQDContentStore::TransferKind::UserInfo, TQUserInfoTransfersInContainer, TQUserInfoTransferObjectFileName,
     TQUserInfoTransferResultsFileName, TQUserInfoTransferResultErrorKey,
     "error creating outgoing user info transfer path %{public}@ due to %{public}@",
     "error serializing user info transfer result %{public}@",
     "error writing user info transfer result to disk %{public}@ due to %{public}@"},
}};

const TransferRow& transferRow(TQDContentStore::TransferKind kind) {
    return kind == TQDContentStore::TransferKind::File ? kTransfers[0] : kTransfers[1];
}

// The current-complication file holds one identifier; anything longer is not read.
constexpr size_t kMostCurrentComplicationBytes = 256;

std::string lastComponent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

TQDContentStore::TQDContentStore(const std::string& containerPath, const std::string& pairingID)
    : pairingID_(pairingID), pairingIsPlain_(TQIsPlainPathComponent(pairingID)) {
    if (int error = container_.open(containerPath))
        daemonLog().error("cannot open data container %{public}@: %d", containerPath, error);
}

bool TQDContentStore::isUUIDString(const std::string& identifier) {
    if (identifier.size() != 36)
        return false;
    for (size_t i = 0; i < identifier.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? identifier[i] != '-' : !std::isxdigit(static_cast<unsigned char>(identifier[i])))
            return false;
    }
    return true;
}

std::string TQDContentStore::folder(FolderFunction function) const {
    std::string path = function(FileURL::fileURLWithPath("/", true), pairingID_).path();
    size_t first = path.find_first_not_of('/');
    size_t last = path.find_last_not_of('/');
    return first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
}

void TQDContentStore::removePartialFolders(const std::string& files) const {
    platform::fs::BeneathDirectory folder;
    if (container_.openFolder(files, folder) != 0)
        return;
    DIR* listing = ::fdopendir(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return;
    std::vector<std::string> partial;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() > 9 && name.front() == '.' &&
            name.compare(name.size() - 8, 8, ".partial") == 0)
            partial.push_back(name);
    }
    ::closedir(listing);
    for (const auto& name : partial)
        container_.removeItem(files + "/" + name);
}

bool TQDContentStore::isIndexed(const std::string& identifier, const TQContentIndex* index) {
    if (!index)
        return true;
    auto ids = index->contentIdentifiers();
    return std::find(ids.begin(), ids.end(), identifier) != ids.end();
}

TQDContentStore::FileOutcome TQDContentStore::storeFile(const std::string& spooledPath, const std::string& identifier,
                                                        const std::optional<platform::Data>& userInfoData,
                                                        TQContentIndex* index) {
    const std::string name = lastComponent(spooledPath);
    if (!isUsable() || !isUUIDString(identifier) || !TQIsPlainPathComponent(name)) {
        daemonLog().error("refused file identifier %{public}@", identifier);
        return {Outcome::Refused, nullptr, std::nullopt};
    }
    const std::string files = folder(TQTransferredFilesURLInContainer);
    const std::string fileFolder = files + "/" + identifier;
    // Filled under a name the app never looks for, then renamed into place.
    const std::string partialFolder = files + "/." + identifier + ".partial";
    const std::string target = fileFolder + "/" + name;
    const std::string descriptionFolder = folder(TQSessionFilesURLInContainer) + "/" + identifier;
    const std::string descriptionFile = descriptionFolder + "/" + TQSessionFilePersistentFileName;
    // The index entry is the last step of a store: a transfer's folder without one was cut
    // short and is stored again.
    if (container_.itemExists(fileFolder) && isIndexed(identifier, index)) {
        daemonLog().error("file already exists, duplicate delivery? %{public}@", identifier);
        return {Outcome::Duplicate, nullptr, std::nullopt};
    }
    container_.removeItem(fileFolder);
    removePartialFolders(files);
    auto failed = [&](const char* text, int error, bool undo) -> FileOutcome {
        daemonLog().fault(text, fileFolder);
        if (undo) {
            container_.removeItem(partialFolder);
            container_.removeItem(fileFolder);
        }
        return {Outcome::Failed, nullptr, platform::Error::posix(error)};
    };
    if (int error = container_.makeFolders(partialFolder, kFolderMode))
        return failed("error creating file folder %{public}@", error, false);
    if (int error = container_.makeFolders(descriptionFolder, kFolderMode))
        return failed("error creating metadata folder %{public}@", error, true);
    if (int error = container_.moveInto(spooledPath, partialFolder + "/" + name, kProtectionClassC))
        return failed("error moving file into Inbox %{public}@", error, true);

    auto sessionFile = TQSessionFile::initWithIdentifier(identifier, target);
    platform::Error error;
    if (userInfoData && !sessionFile->updateUserInfoData(*userInfoData, &error)) {
        daemonLog().fault("error deserializing user info data %{public}@", error.description());
        container_.removeItem(partialFolder);
        return {Outcome::Refused, nullptr, error};
    }
    auto archived = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(sessionFile);
    int written = archived ? container_.writeAtomically(descriptionFile, *archived, kFileMode,
                                                        kProtectionClassC)
                           : EINVAL;
    if (written == 0)
        written = container_.move(partialFolder, fileFolder);
    if (written == 0 && index && !index->addContentIdentifier(identifier))
        written = EIO;
    if (written != 0) {
        daemonLog().fault(
            "error archiving session file to path %{public}@ %{public}@ due to %{public}@",
            descriptionFile, identifier, std::to_string(written));
        container_.removeItem(partialFolder);
        container_.removeItem(fileFolder);
        container_.removeItem(descriptionFile);
        return {Outcome::Failed, nullptr, platform::Error::posix(written)};
    }
    return {Outcome::Stored, sessionFile, std::nullopt};
}

TQDContentStore::Outcome TQDContentStore::writeUserInfoTransfer(const std::string& identifier,
                                                                const TQSessionUserInfoTransfer& transfer,
                                                                TQContentIndex* index) {
    const std::string transferFolder = folder(TQTransferredUserInfoInboxURLInContainer) + "/" + identifier;
    if (int error = container_.makeFolders(transferFolder, kFolderMode)) {
        daemonLog().error("error creating user info folder in the inbox %{public}@ due to %{public}@", transferFolder,
                          std::to_string(error));
        return Outcome::Failed;
    }
    if (index && !index->addContentIdentifier(identifier)) {
        daemonLog().error("error archiving user info file to inbox: %{public}@",
                          std::string("index not updated"));
        return Outcome::Failed;
    }
    auto archived = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(
        std::make_shared<TQSessionUserInfoTransfer>(transfer));
    const std::string objectFile = transferFolder + "/" + TQUserInfoTransferObjectFileName;
    int written = archived ? container_.writeAtomically(objectFile, *archived, kFileMode, kProtectionClassC) : EINVAL;
    if (written == 0)
        return Outcome::Stored;
    if (index)
        index->removeContentIdentifier(identifier);
    daemonLog().error("error archiving user info file to inbox: %{public}@", std::to_string(written));
    return Outcome::Failed;
}

TQDContentStore::Outcome TQDContentStore::storeUserInfo(const std::string& spooledPath, const std::string& identifier,
                                                        TQContentIndex* index) {
    if (!isUsable() || !isUUIDString(identifier)) {
        daemonLog().error("refused user info identifier %{public}@", identifier);
        return Outcome::Refused;
    }
    const std::string objectFile =
        folder(TQTransferredUserInfoInboxURLInContainer) + "/" + identifier + "/" + TQUserInfoTransferObjectFileName;
    if (currentComplicationUserInfoPath() == objectFile) {
        daemonLog().notice("user info is duplicate of complication user info");
        return Outcome::Refused;
    }
    if (container_.itemExists(objectFile)) {
        daemonLog().error("file already exists, duplicate delivery? %{public}@", identifier);
        return Outcome::Duplicate;
    }
    platform::Error error;
    auto transfer = TQSessionUserInfoTransfer::initWithProtoBufFileURL(spooledPath, &error);
    if (!transfer) {
        daemonLog().error("error creating user info transfer from file");
        return Outcome::Refused;
    }
    return writeUserInfoTransfer(identifier, *transfer, index);
}

TQDContentStore::Outcome TQDContentStore::storeComplicationUserInfo(const TQSessionUserInfoTransfer& transfer,
                                                                    TQContentIndex* index) {
    const std::string& identifier = transfer.transferIdentifier;
    if (!isUsable() || !isUUIDString(identifier) ||
        (transfer.complicationTransferIdentifier && !isUUIDString(*transfer.complicationTransferIdentifier))) {
        daemonLog().error("refused complication user info identifier %{public}@", identifier);
        return Outcome::Refused;
    }
    if (Outcome written = writeUserInfoTransfer(identifier, transfer, index); written != Outcome::Stored) {
        daemonLog().error("error moving user info file to inbox %{public}@ due to %{public}@", identifier,
                          std::string("a failed write"));
        return written;
    }
    const std::string current = folder(TQTransferredUserInfoInboxURLInContainer) + "/" + TQComplicationUserInfoIDFileName;
    platform::Data text(identifier.begin(), identifier.end());
    if (int error = container_.writeAtomically(current, text, kFileMode, kProtectionClassC)) {
        daemonLog().error("error writing current complication identifier at %{public}@ due to %{public}@", current,
                          std::to_string(error));
        return Outcome::Failed;
    }
    daemonLog().notice("persisted complication user info transfer id %{public}@ with complication/send ID %{public}@",
                       identifier, transfer.complicationTransferIdentifier.value_or("(null)"));
    return Outcome::Stored;
}

int TQDContentStore::readSmallFile(const std::string& relative, size_t most,
                                   platform::Data& bytes) const {
    // The app's own file: never a blocking open, only a regular file, and no more than `most`.
    int fd = -1;
    if (int error = container_.openFile(relative, O_RDONLY | O_NONBLOCK, 0, 0, fd))
        return error;
    platform::FileDescriptor file(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > most)
        return EINVAL;
    bytes.assign(most + 1, 0);
    ssize_t n = pread(fd, bytes.data(), bytes.size(), 0);
    if (n < 0)
        return errno;
    if (size_t(n) > most)
        return EINVAL; // grew since the check
    bytes.resize(size_t(n));
    return 0;
}

std::optional<std::string> TQDContentStore::currentComplicationUserInfoPath() const {
    if (!isUsable())
        return std::nullopt;
    const std::string inbox = folder(TQTransferredUserInfoInboxURLInContainer);
    platform::Data bytes;
    if (readSmallFile(inbox + "/" + TQComplicationUserInfoIDFileName, kMostCurrentComplicationBytes,
                      bytes) != 0)
        return std::nullopt;
    std::string identifier(bytes.begin(), bytes.end());
    if (!isUUIDString(identifier)) {
        daemonLog().error("current complication file does not name a transfer");
        return std::nullopt;
    }
    std::string path = inbox + "/" + identifier + "/" + TQUserInfoTransferObjectFileName;
    daemonLog().notice("loaded complication user info path %{public}@", path);
    return path;
}

bool TQDContentStore::transferExists(TransferKind kind, const std::string& identifier) const {
    const TransferRow& row = transferRow(kind);
    return isUsable() && isUUIDString(identifier) &&
           container_.itemExists(folder(row.folder) + "/" + identifier + "/" + row.transferFile);
}

TQDContentStore::Outcome TQDContentStore::storeTransferResult(TransferKind kind, const std::string& identifier,
                                                              const std::optional<platform::Error>& error,
                                                              TQContentIndex* index) {
    const TransferRow& row = transferRow(kind);
    if (!isUsable() || !isUUIDString(identifier))
        return Outcome::Refused;
    const std::string transferFolder = folder(row.folder) + "/" + identifier;
    if (int failure = container_.makeFolders(transferFolder, kFolderMode)) {
        daemonLog().error(row.folderFailure, transferFolder, std::to_string(failure));
        return Outcome::Failed;
    }
    if (index && !index->addContentIdentifier(identifier)) {
        daemonLog().error(row.writeFailure, transferFolder, std::string("index not updated"));
        return Outcome::Failed;
    }
    platform::archiver::ArchivedObject::Entries result;
    if (error)
        result.emplace(row.errorKey, platform::archiver::ArchivedObject(*error));
    auto archived = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(
        platform::archiver::ArchivedObject(std::move(result)));
    if (!archived)
        daemonLog().error(row.archiveFailure, identifier);
    const std::string resultsFile = transferFolder + "/" + row.resultsFile;
    int written = archived ? container_.writeAtomically(resultsFile, *archived, kFileMode, kProtectionClassC) : EINVAL;
    if (written != 0) {
        if (index)
            index->removeContentIdentifier(identifier);
        daemonLog().error(row.writeFailure, resultsFile, std::to_string(written));
        return Outcome::Failed;
    }
    return Outcome::Stored;
}

TQDContentStore::Outcome TQDContentStore::storeAppContext(const platform::Data& context) {
    if (!isUsable())
        return Outcome::Refused;
    const std::string contextFolder = folder(TQInboxAppContextFolderURLInContainer);
    if (container_.makeFolders(contextFolder, kFolderMode) != 0) {
        daemonLog().fault("error creating application context folder %{public}@", contextFolder);
        return Outcome::Failed;
    }
    const std::string file = contextFolder + "/" + TQApplicationContextFileName;
    if (container_.writeAtomically(file, context, kFileMode, kProtectionClassC) != 0) {
        daemonLog().fault("error writing application context data to file %{public}@", file);
        return Outcome::Failed;
    }
    return Outcome::Stored;
}

} // namespace connectivity
