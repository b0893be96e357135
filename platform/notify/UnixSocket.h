#pragma once

#include "platform/tube/UnixSocket.h"

namespace platform::notify {

// The hub's socket is an ordinary one at a path of any length.
using UnixSocket = tube::UnixSocket;

} // namespace platform::notify
