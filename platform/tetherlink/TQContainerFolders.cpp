#include "platform/tetherlink/TQContainerFolders.h"

#include <array>
#include <string_view>

namespace platform::tetherlink {

namespace {

// Everything of the framework lives under one folder of the container's library.
constexpr std::string_view kRoot = "Library/Tetherlink";

enum class Folder { TransferredFiles, SessionFiles, FileTransfers, UserInfoInbox, UserInfoTransfers, AppContext };

struct FolderRow {
    Folder folder;
    const char* path; // beneath the pairing identifier's folder
};

constexpr std::array<FolderRow, 6> kFolders{{
    {Folder::TransferredFiles, "Inbox/Files"},
    {Folder::SessionFiles, "Inbox/FileDescriptions"},
    {Folder::FileTransfers, "Outbox/FileTransfers"},
    {Folder::UserInfoInbox, "Inbox/UserInfo"},
    {Folder::UserInfoTransfers, "Outbox/UserInfoTransfers"},
    {Folder::AppContext, "Inbox/ApplicationContext"},
}};

fs::FileURL folderURL(const fs::FileURL& container, const std::string& pairingID, Folder folder) {
    if (container.isNull() || !TQIsPlainPathComponent(pairingID))
        return {};
    for (const FolderRow& row : kFolders)
        if (row.folder == folder) {
            std::string path = container.path();
            if (path.empty() || path.back() != '/')
                path += '/';
            path += std::string(kRoot) + "/" + pairingID + "/" + row.path + "/";
            return fs::FileURL::fileURLWithPath(std::move(path), true);
        }
    return {};
}

} // namespace

bool TQIsPlainPathComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

fs::FileURL TQTransferredFilesURLInContainer(const fs::FileURL& container, const std::string& pairingID) {
    return folderURL(container, pairingID, Folder::TransferredFiles);
}
fs::FileURL TQSessionFilesURLInContainer(const fs::FileURL& container, const std::string& pairingID) {
    return folderURL(container, pairingID, Folder::SessionFiles);
}
fs::FileURL TQFileTransfersURLInContainer(const fs::FileURL& container, const std::string& pairingID) {
    return folderURL(container, pairingID, Folder::FileTransfers);
}
fs::FileURL TQTransferredUserInfoInboxURLInContainer(const fs::FileURL& container,
                                                     const std::string& pairingID) {
    return folderURL(container, pairingID, Folder::UserInfoInbox);
}
fs::FileURL TQUserInfoTransfersInContainer(const fs::FileURL& container, const std::string& pairingID) {
    return folderURL(container, pairingID, Folder::UserInfoTransfers);
}
fs::FileURL TQInboxAppContextFolderURLInContainer(const fs::FileURL& container,
                                                  const std::string& pairingID) {
    return folderURL(container, pairingID, Folder::AppContext);
}

} // namespace platform::tetherlink
