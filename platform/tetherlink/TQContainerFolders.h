#pragma once

#include "platform/fs/FileURL.h"

#include <string>

namespace platform::tetherlink {

// The folders of an app's data container that hold what passes between the app and the
// connectivity daemon, one set per pairing identifier so that content of a formerly paired
// phone never mixes with the current one's. Each is a directory URL, or null for a null
// container or a pairing identifier that is not a single plain path component.
fs::FileURL TQTransferredFilesURLInContainer(const fs::FileURL& container, const std::string& pairingID);
fs::FileURL TQSessionFilesURLInContainer(const fs::FileURL& container, const std::string& pairingID);
fs::FileURL TQFileTransfersURLInContainer(const fs::FileURL& container, const std::string& pairingID);
fs::FileURL TQTransferredUserInfoInboxURLInContainer(const fs::FileURL& container,
                                                     const std::string& pairingID);
fs::FileURL TQUserInfoTransfersInContainer(const fs::FileURL& container, const std::string& pairingID);
fs::FileURL TQInboxAppContextFolderURLInContainer(const fs::FileURL& container,
                                                  const std::string& pairingID);

// Whether a name (a pairing or transfer identifier) may stand as one component beneath these
// folders: not empty, not "." or "..", without "/" or NUL.
bool TQIsPlainPathComponent(const std::string& name);

} // namespace platform::tetherlink
