#pragma once

#include "platform/foundation/Error.h"
#include "platform/usagehistory/TNDHistoryWindow.h"
#include "platform/usagehistory/UsageHistoryStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::usagehistory {

// The attribute of app use, and its value type (a string).
inline constexpr const char* kTNBundleIdAttribute = "com.velbin.coretandra.attribute.bundleId";
inline constexpr int64_t kTNAttributeTypeString = 2;

struct TNAttribute {
    std::string name;
    int64_t type;
};

// An occurrence of a history: the attribute's value and when it was seen.
using TNOccurrence = UsageEntry;

// A client's session with the usage-history service, answered from our store.
class TNSession {
public:
    // None, with *error set, for an identifier below 1 or when a test armed kSessionFault.
    static std::shared_ptr<TNSession> sessionWithClientIdentifier(int64_t clientId, Error* error);

    int64_t clientIdentifier() const { return clientId_; }

    // The only attribute kept is the bundle identifier, of type 2; anything else is ENOENT.
    std::optional<TNAttribute> attributeWithName(const std::string& name, int64_t type,
                                                 Error* error) const;
    // The attribute's occurrences in store order: with `filter`, only those in the window;
    // `value` null for any value; at most `limit`, the latest ones when there are more. None,
    // with *error set, for an unknown attribute or when a test armed kHistoryFault.
    std::optional<std::vector<TNOccurrence>> historyForAttribute(const TNAttribute& attribute,
                                                                 const Value* value,
                                                                 const TNDHistoryWindow& window,
                                                                 bool filter, size_t limit,
                                                                 Error* error) const;

private:
    explicit TNSession(int64_t clientId) : clientId_(clientId) {}

    int64_t clientId_;
};

} // namespace platform::usagehistory
