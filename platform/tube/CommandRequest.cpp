/*
 * Finds a key without copying; the pointer leads into the borrowed dictionary, so it lives no
 * longer than that.
 */
#include "platform/tube/CommandRequest.h"

namespace platform::tube {

const Value* CommandRequest::find(const std::string& key) const {
    auto it = body_.find(key);
    return it == body_.end() ? nullptr : &it->second;
}

} // namespace platform::tube
