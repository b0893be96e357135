#pragma once

#include "platform/assistant/OVServiceCommand.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::assistant {

// An assistant plug-in's principal object: its entry point ("<principal class>Create")
// returns it as a pointer to this interface. The plug-in links none of the assistant or
// now-playing frameworks: the host process provides them, so that the plug-in and the host
// share one now-playing player.
class OVCommandBundle {
public:
    virtual ~OVCommandBundle() = default;

    virtual std::vector<std::string> commandClassNames() const = 0;
    // A new command of the class, or null for a name it does not know.
    virtual std::unique_ptr<OVServiceCommand> makeCommand(const std::string& className) = 0;
};

} // namespace platform::assistant
