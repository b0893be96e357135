#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace platform::app {

enum JXKeyValueObservingOptions : unsigned {
    JXKeyValueObservingOptionNew = 1,
    JXKeyValueObservingOptionOld = 2,
    JXKeyValueObservingOptionInitial = 4,
};

// A property others observe: each set tells every observer the new value (and the old);
// with the initial option, an observer hears the value at once when it starts.
template <class T> class JXObservedProperty {
public:
    using Observer = std::function<void(const T& value, const std::optional<T>& old)>;
    using Token = uint64_t;

    explicit JXObservedProperty(T value = T{}) : value_(std::move(value)) {}

    const T& get() const { return value_; }
    void set(T value) {
        T old = std::move(value_);
        value_ = std::move(value);
        // A copy: an observer may stop observing while it is told.
        const auto observers = observers_;
        for (const auto& [token, o] : observers)
            if (observers_.count(token))
                o.second(value_, (o.first & JXKeyValueObservingOptionOld) ? std::optional<T>(old)
                                                                          : std::nullopt);
    }

    Token addObserver(unsigned options, Observer observer) {
        const Token t = next_++;
        observers_[t] = {options, observer};
        if (options & JXKeyValueObservingOptionInitial)
            observer(value_, std::nullopt);
        return t;
    }
    void removeObserver(Token t) { observers_.erase(t); }

private:
    T value_;
    Token next_ = 1;
    std::map<Token, std::pair<unsigned, Observer>> observers_;
};

} // namespace platform::app
