#pragma once

#include <string>

namespace platform::app {

// What the voice assistant asks an app to do; each kind is a subclass.
class OTRequest {
public:
    virtual ~OTRequest() = default;
    virtual std::string className() const = 0;
};

} // namespace platform::app
