#pragma once

#include "platform/foundation/Value.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>

namespace meridians {

// An object whose properties others can wait on by key path. An empty value is none.
class ZHLKeyValueObservable {
public:
    using Observer = std::function<void(const std::any& value)>;
    using Token = uint64_t;

    virtual ~ZHLKeyValueObservable() = default;
    // `options` as the key-value observing options; 0 for a key path it does not have.
    virtual Token addObserverForKeyPath(const std::string& keyPath, unsigned options,
                                        Observer observer) = 0;
    virtual void removeObserverForKeyPath(const std::string& keyPath, Token token) = 0;
    // The value at the key path as an error's details show it: null for none.
    virtual platform::Value describeValueForKeyPath(const std::string& keyPath) const = 0;
    virtual std::string description() const = 0;
};

} // namespace meridians
