#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::tube {
class Connection;
}

namespace workspaced {

class WSRegistry;

// The install coordinators, kept in the registry's store: each collects its four parts, and
// ends once (complete, or cancelled with a reason), telling the connections that observe it.
// Every method runs on the registry queue.
class WSCoordinators {
public:
    explicit WSCoordinators(WSRegistry& registry) : registry_(registry) {}

    platform::Array all() const;
    std::optional<platform::Dictionary> coordinator(const std::string& id, uint64_t client, bool create,
                                                    bool* created, platform::Error* error);
    std::optional<platform::Dictionary> setPart(const std::string& part, const platform::Value& value,
                                                const std::string& id, platform::Error* error);
    bool cancel(const std::string& id, const platform::Error& reason);
    bool observe(const std::string& id, const std::shared_ptr<platform::tube::Connection>& connection);
    // Whether the coordinator waits for its asset: it has the asset promise and has not ended.
    bool awaitsAsset(const std::string& id, platform::Error* error) const;
    // Whether the coordinator's install options ask for a system-app install.
    bool installsSystemApp(const std::string& id) const;
    void complete(const std::string& id);

private:
    const platform::Dictionary* find(const std::string& id) const;
    void tellCompleted(const platform::Dictionary& coordinator);
    void tellCanceled(const platform::Dictionary& coordinator, const platform::Error& reason);

    WSRegistry& registry_;
    std::multimap<std::string, std::weak_ptr<platform::tube::Connection>> observers_;
};

} // namespace workspaced
