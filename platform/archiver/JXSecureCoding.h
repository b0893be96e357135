#pragma once

#include <string_view>

namespace platform::archiver {

class JXKeyedArchiver;

// An object of a class of its own that a keyed archive can hold. A class T that can also be
// decoded declares
//   static constexpr const char* kClassName;                          // recorded in archives
//   static std::shared_ptr<T> initWithCoder(JXKeyedUnarchiver& coder); // null: no object
// and names kClassName from classForCoder().
class JXSecureCoding {
public:
    virtual ~JXSecureCoding() = default;

    virtual std::string_view classForCoder() const = 0;
    virtual void encodeWithCoder(JXKeyedArchiver& coder) const = 0;
};

} // namespace platform::archiver
