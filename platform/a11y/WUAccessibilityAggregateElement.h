#pragma once

#include "platform/a11y/WUObject.h"

#include <memory>
#include <vector>

namespace platform::a11y {

// One element that an assistive client reads as its represented elements together (a header
// and its text), inside a container (the view). Of the runtime class of the same name.
class WUAccessibilityAggregateElement : public WUObject {
public:
    static constexpr const char* kClassName = "WUAccessibilityAggregateElement";

    WUAccessibilityAggregateElement(std::shared_ptr<const WUClass> cls,
                                    const WUObjectRef& container, std::vector<WUObjectRef> elements)
        : WUObject(std::move(cls)), container_(container) {
        setItems(std::move(elements));
    }

    // Null once the container went: it does not keep its container alive.
    WUObjectRef container() const { return container_.lock(); }
    std::vector<WUObjectRef> representedElements() const { return items(); }

private:
    std::weak_ptr<WUObject> container_;
};

} // namespace platform::a11y
