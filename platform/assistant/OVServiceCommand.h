#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::assistant {

// A spoken request as the assistant hands it to a plug-in: an object of a command class made
// by name, its properties set from the request, then performed. The completion (which may be
// empty: then nobody waits for the answer) takes the result's dictionary form.
class OVServiceCommand {
public:
    using Completion = std::function<void(Dictionary)>;

    virtual ~OVServiceCommand();

    virtual void performWithCompletion(Completion completion) = 0;

    void setProperties(Dictionary properties) { properties_ = std::move(properties); }
    const Dictionary& properties() const { return properties_; }

protected:
    // A string property, none when absent or of another type.
    std::optional<std::string> stringProperty(const char* key) const {
        const std::string* v = get<std::string>(properties_, key);
        return v ? std::optional<std::string>(*v) : std::nullopt;
    }

private:
    Dictionary properties_;
};

} // namespace platform::assistant
