#pragma once

#include "platform/foundation/Value.h"

namespace platform::assistant {

// The answer of a command that did what was asked.
class OBCommandSucceeded {
public:
    Dictionary dictionary() const { return Dictionary{{"class", "CommandSucceeded"}}; }
};

} // namespace platform::assistant
