#pragma once

#include "platform/foundation/Value.h"

// How the keybag test clients print a reply: "error: CODE" (0 when none) from the trailing
// error, then the values before it as an XML plist array, null as the string "(null)".
// Returns the client's exit code (3 when the values cannot be written).
int printKeybagReply(const platform::Array& reply);
