/*
 * Turns the active pairing into file paths and keeps the folder and files behind them open to
 * their owner alone. Path and identifier both come from askRegistry(); syncStateDBPathFor() puts
 * the daemon's folder under the store path and creates it, but not the file. preparePrivateFile()
 * is the separate step that creates the file.
 */
#include "calendarsync/JAVDatabaseFileManager.h"

#include "calendarsync/JAVDaemonLog.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Either part stays empty when the registry does not supply it; an empty path counts as none.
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

// The pairing's state is the wearer's alone: the folder is 0700 whatever the umask.
void makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // Missing parents get the default mode; only the last folder is made 0700. An error here is
    // not checked, because the mkdir below then fails too.
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat st {};
    // An existing folder is tightened as well: one found at 0755 becomes 0700. lstat looks at the
    // entry itself, so a link or a plain file in its place is left alone.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0700)
        ::chmod(folder.c_str(), 0700);
}

} // namespace

bool JAVDatabaseFileManager::preparePrivateFile(const std::string& path) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a special
    // file, which the S_ISREG test then turns down. Existing content is kept, as nothing
    // truncates.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    // The tests use the descriptor, so they concern the very file that was opened.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              ((st.st_mode & 07777) == 0600 || ::fchmod(fd, 0600) == 0);
    ::close(fd);
    return ok;
}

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
            // This removes the link itself; what it points to stays.
            std::filesystem::remove(folder, ec);
        }
        makePrivateFolder(folder); // a failure shows at first use
        answer = (folder / fileName).string();
    } else {
        JAVDaemonLog().error("pairingStorePath is nil. Pairing state will not be saved correctly.");
    }
    JAVDaemonLog().notice("Returning suggested db path: %@", answer);
    return answer;
}
