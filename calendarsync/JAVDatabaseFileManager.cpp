#include "calendarsync/JAVDatabaseFileManager.h"

#include "calendarsync/JAVDaemonLog.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"

#include <filesystem>
#include <system_error>

namespace {

struct Pairing {
    std::optional<std::string> path;
    std::optional<std::string> id;
};

// The registry has run the completion by the time the call returns.
Pairing askRegistry() {
    Pairing answer;
    platform::pairing::PQPairedDeviceRegistry::sharedInstance().waitForPairingStorePathPairingID(
        [&answer](const std::string& path, const std::optional<platform::Uuid>& id) {
            if (!path.empty())
                answer.path = path;
            if (id)
                answer.id = id->string();
        });
    return answer;
}

} // namespace

std::optional<std::string> JAVDatabaseFileManager::pairingStorePath() const {
    return askRegistry().path;
}

std::optional<std::string> JAVDatabaseFileManager::pairingID() const {
    return askRegistry().id;
}

std::optional<std::string>
JAVDatabaseFileManager::syncStateDBPathFor(const std::string& fileName) const {
    std::optional<std::string> answer;
    if (auto store = pairingStorePath()) {
        std::filesystem::path folder = std::filesystem::path(*store) / kFolderName;
        std::error_code ec;
        // The folder is ours: a link in its place is removed, never followed.
        if (std::filesystem::is_symlink(folder, ec)) {
            JAVDaemonLog().error("Removing the link in place of %{public}@", folder.string());
            std::filesystem::remove(folder, ec);
        }
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec)))
            std::filesystem::create_directories(folder, ec); // a failure shows at first use
        answer = (folder / fileName).string();
    } else {
        JAVDaemonLog().error("pairingStorePath is nil. Pairing state will not be saved correctly.");
    }
    JAVDaemonLog().notice("Returning suggested db path: %@", answer);
    return answer;
}
