#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace platform::app {

// A set that holds its members weakly: a member that goes away leaves it. count() does not
// count the gone, so "exactly one member" means one alive.
template <class T> class JXHashTable {
public:
    static JXHashTable weakObjectsHashTable() { return {}; }

    void addObject(const std::shared_ptr<T>& object) {
        if (object && !containsObject(object.get()))
            members_.push_back(object);
    }
    void removeObject(const T* object) {
        compact();
        std::erase_if(members_, [object](const auto& w) { return w.lock().get() == object; });
    }
    bool containsObject(const T* object) const {
        return std::any_of(members_.begin(), members_.end(), [object](const auto& w) {
            return !w.expired() && w.lock().get() == object;
        });
    }
    size_t count() const {
        return static_cast<size_t>(std::count_if(members_.begin(), members_.end(),
                                                 [](const auto& w) { return !w.expired(); }));
    }
    std::vector<std::shared_ptr<T>> allObjects() const {
        std::vector<std::shared_ptr<T>> alive;
        for (const auto& w : members_)
            if (auto s = w.lock())
                alive.push_back(std::move(s));
        return alive;
    }
    void compact() {
        std::erase_if(members_, [](const auto& w) { return w.expired(); });
    }

private:
    std::vector<std::weak_ptr<T>> members_;
};

} // namespace platform::app
