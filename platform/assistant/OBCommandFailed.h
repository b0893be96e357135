#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

namespace platform::assistant {

// The answer of a command that did not, with the reason's code when there is one.
class OBCommandFailed {
public:
    static OBCommandFailed commandFailed() { return OBCommandFailed(std::nullopt); }
    static OBCommandFailed commandFailedWithErrorCode(int64_t code) {
        return OBCommandFailed(code);
    }

    std::optional<int64_t> errorCode() const { return code_; }
    Dictionary dictionary() const {
        Dictionary d{{"class", "CommandFailed"}};
        if (code_)
            d["errorCode"] = *code_;
        return d;
    }

private:
    explicit OBCommandFailed(std::optional<int64_t> code) : code_(code) {}

    std::optional<int64_t> code_;
};

} // namespace platform::assistant
