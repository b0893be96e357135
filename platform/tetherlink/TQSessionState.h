#pragma once

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/archiver/JXSecureCoding.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::tetherlink {

// What the daemon tells an app about its session: whether the counterpart can be reached,
// whether the phone must first be unlocked, and the pairing identifier now active.
class TQSessionState : public archiver::JXSecureCoding {
public:
    static constexpr const char* kClassName = "TQSessionState";

    static std::shared_ptr<TQSessionState> initWithReachable(bool reachable,
                                                             bool LumoraDeviceNeedsFirstUnlock,
                                                             std::optional<std::string> activePairingID);

    static std::shared_ptr<TQSessionState> initWithCoder(archiver::JXKeyedUnarchiver& coder);
    void encodeWithCoder(archiver::JXKeyedArchiver& coder) const override;
    std::string_view classForCoder() const override { return kClassName; }

    bool operator==(const TQSessionState& other) const;

    bool reachable = false;
    bool LumoraDeviceNeedsFirstUnlock = false;
    std::optional<std::string> activePairingID;
};

} // namespace platform::tetherlink
