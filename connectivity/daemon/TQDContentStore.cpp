#include "connectivity/daemon/TQDContentStore.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/tetherlink/TQContainerFolders.h"
#include "platform/tetherlink/TQNames.h"

#include <cctype>

namespace connectivity {

namespace {

using platform::fs::FileURL;
using platform::fs::kProtectionClassC;
using namespace platform::tetherlink;

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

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

TQDContentStore::FileOutcome TQDContentStore::storeFile(const std::string& spooledPath, const std::string& identifier,
                                                        const std::optional<platform::Data>& userInfoData,
                                                        TQContentIndex* index) {
    const std::string name = lastComponent(spooledPath);
    if (!isUsable() || !isUUIDString(identifier) || !TQIsPlainPathComponent(name)) {
        daemonLog().error("refused file identifier %{public}@", identifier);
        return {Outcome::Refused, nullptr, std::nullopt};
    }
    const std::string fileFolder = folder(TQTransferredFilesURLInContainer) + "/" + identifier;
    const std::string target = fileFolder + "/" + name;
    const std::string descriptionFolder = folder(TQSessionFilesURLInContainer) + "/" + identifier;
    const std::string descriptionFile = descriptionFolder + "/" + TQSessionFilePersistentFileName;
    if (container_.itemExists(target)) {
        daemonLog().error("file already exists, duplicate delivery? %{public}@", identifier);
        return {Outcome::Duplicate, nullptr, std::nullopt};
    }
    auto failed = [&](const char* text, int error, bool undo) -> FileOutcome {
        daemonLog().fault(text, fileFolder);
        if (undo)
            container_.removeItem(fileFolder);
        return {Outcome::Failed, nullptr, platform::Error::posix(error)};
    };
    if (int error = container_.makeFolders(fileFolder, kFolderMode))
        return failed("error creating file folder %{public}@", error, false);
    if (int error = container_.makeFolders(descriptionFolder, kFolderMode))
        return failed("error creating metadata folder %{public}@", error, true);
    if (int error = container_.moveInto(spooledPath, target, kProtectionClassC))
        return failed("error moving file into Inbox %{public}@", error, true);

    auto sessionFile = TQSessionFile::initWithIdentifier(identifier, target);
    platform::Error error;
    if (userInfoData && !sessionFile->updateUserInfoData(*userInfoData, &error)) {
        daemonLog().fault("error deserializing user info data %{public}@", error.description());
        container_.removeItem(fileFolder);
        return {Outcome::Refused, nullptr, error};
    }
    if (index)
        index->addContentIdentifier(identifier);
    auto archived = platform::archiver::JXKeyedArchiver::archivedDataWithRootObject(sessionFile);
    int written = archived ? container_.writeAtomically(descriptionFile, *archived, kFileMode, kProtectionClassC) : EINVAL;
    if (written != 0) {
        daemonLog().fault("error archiving session file to path %{public}@ %{public}@ due to %{public}@", descriptionFile,
                          identifier, std::to_string(written));
        container_.removeItem(fileFolder);
        container_.removeItem(descriptionFile);
        if (index)
            index->removeContentIdentifier(identifier);
        return {Outcome::Failed, nullptr, platform::Error::posix(written)};
    }
    return {Outcome::Stored, sessionFile, std::nullopt};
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
