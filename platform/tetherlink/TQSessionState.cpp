#include "platform/tetherlink/TQSessionState.h"

#include "platform/tetherlink/TQCoderFields.h"

namespace platform::tetherlink {

std::shared_ptr<TQSessionState> TQSessionState::initWithReachable(bool reachable,
                                                                  bool LumoraDeviceNeedsFirstUnlock,
                                                                  std::optional<std::string> activePairingID) {
    auto state = std::make_shared<TQSessionState>();
    state->reachable = reachable;
    state->LumoraDeviceNeedsFirstUnlock = LumoraDeviceNeedsFirstUnlock;
    state->activePairingID = std::move(activePairingID);
    return state;
}

std::shared_ptr<TQSessionState> TQSessionState::initWithCoder(archiver::JXKeyedUnarchiver& c) {
    return initWithReachable(c.decodeBoolForKey("reachable"), c.decodeBoolForKey("LumoraDeviceNeedsFirstUnlock"),
                             coder::decodeString(c, "activePairingID"));
}

void TQSessionState::encodeWithCoder(archiver::JXKeyedArchiver& c) const {
    c.encodeBool(reachable, "reachable");
    c.encodeBool(LumoraDeviceNeedsFirstUnlock, "LumoraDeviceNeedsFirstUnlock");
    c.encodeObject(coder::optionalValue(activePairingID), "activePairingID");
}

bool TQSessionState::operator==(const TQSessionState& o) const {
    return reachable == o.reachable && LumoraDeviceNeedsFirstUnlock == o.LumoraDeviceNeedsFirstUnlock &&
           activePairingID == o.activePairingID;
}

} // namespace platform::tetherlink
