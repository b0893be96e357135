#pragma once

#include "platform/foundation/Value.h"
#include "workspace/WSContainerClient.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace workspaced {

// What an install in progress has made and which app it replaces, written before each step
// that changes the device so that a daemon killed in the middle can finish or undo the
// install when it starts again.
class WSInstallIntent {
public:
    explicit WSInstallIntent(std::string path) : path_(std::move(path)) {}

    std::string identifier;
    // The new bundle container: temporary until it is made live.
    std::optional<WSContainer> bundle;
    // The installed app an update replaces; none for a first install.
    std::optional<platform::Dictionary> previousRecord;
    // The data containers this install made (never one it found), with their identifiers.
    std::vector<std::pair<WSContainer, std::string>> madeData;

    // Written atomically; false when it could not be.
    bool save() const;
    void remove() const;
    // The intent an interrupted install left; none when there is none (or it is unreadable).
    static std::optional<WSInstallIntent> load(const std::string& path);

private:
    std::string path_;
};

// Where a test kills the daemon in the middle of an install: arming the fault
// "workspaced.install.<step>" makes the daemon end itself with SIGKILL when it gets there.
void WSInstallCrashPoint(const char* step);

} // namespace workspaced
