#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::nowplaying {

// The process's now-playing app as the remote sees it, scripted by the host's control service:
// the commands it supports, the statuses it answers each command with, its now-playing
// information (or the error code when nothing plays) and whether language options can be put
// in their external form. It records every command sent. Safe from any thread.
//
// One a process: a host exports kRCHostPlayerSymbol (a C function answering its player), and
// shared() answers that player wherever this library was linked, so that a plug-in carrying
// its own copy of the library drives the host's player. Without one, a process has its own.
inline constexpr const char* kRCHostPlayerSymbol = "velbin_nowplaying_host_player";

class RCScriptablePlayer {
public:
    struct SentCommand {
        uint32_t command;
        Dictionary options;
    };

    static RCScriptablePlayer& shared();

    // The script, as the control service takes it: {"supportedCommands": [n...],
    // "statuses": [{"command": n, "statuses": [n...]}...], "info": {...} (absent: nothing
    // plays), "infoErrorCode": n (default 27), "representationFails": bool}. Replaces the
    // script and clears what was sent; false (nothing changed) for one of another shape.
    bool script(const Dictionary& script);

    std::vector<uint32_t> supportedCommands() const;
    // Records the command; its scripted statuses (none: no status at all).
    std::vector<int64_t> receive(uint32_t command, const Dictionary& options);
    std::vector<SentCommand> sentCommands() const;
    std::optional<Dictionary> info() const;
    int64_t infoErrorCode() const;
    bool representationFails() const;

private:
    struct Script {
        std::vector<uint32_t> supported;
        std::map<uint32_t, std::vector<int64_t>> statuses;
        std::optional<Dictionary> info;
        int64_t infoErrorCode = 27;
        bool representationFails = false;
    };
    static std::optional<Script> parse(const Dictionary& script);

    mutable std::mutex mutex_;
    Script script_;
    std::vector<SentCommand> sent_;
};

} // namespace platform::nowplaying
