#include "platform/assistant/OVServiceCommand.h"

namespace platform::assistant {

OVServiceCommand::~OVServiceCommand() = default;

} // namespace platform::assistant
