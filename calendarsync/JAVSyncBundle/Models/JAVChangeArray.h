#pragma once

#include "platform/kz/KZChange.h"

#include <functional>
#include <memory>
#include <vector>

// The records one sending session carries, with what the sync controller needs to know
// about where they came from.
class JAVChangeArray {
public:
    using Object = std::shared_ptr<platform::kz::KZChange>;
    using Completion = std::function<void()>;

    static std::shared_ptr<JAVChangeArray> initWithArray(std::vector<Object> array);
    static std::shared_ptr<JAVChangeArray> initWithObjects(const Object* objects, size_t count);
    // The one marker of a fetch that timed out; compare by identity.
    static const std::shared_ptr<JAVChangeArray>& timeoutNull();

    size_t count() const { return array_.size(); }
    const Object& objectAtIndex(size_t index) const { return array_.at(index); }
    const std::vector<Object>& array() const { return array_; }

    bool isEffectivelyEmpty = false;
    bool isTruncated = false;
    // Does nothing until its maker says otherwise; may be cleared.
    Completion completion = [] {};

private:
    explicit JAVChangeArray(std::vector<Object> array) : array_(std::move(array)) {}

    std::vector<Object> array_;
};
