#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

// The base of the health daemon's recording fakes: made, it records its class and initialiser
// arguments in the process's ledger and takes the construction number as its identity
// ({"object": n}); its operations record their calls under that identity. The daemon's own
// objects are not numbered: their identity is their role ({"host": "profile"}).
class VQRecordedObject {
public:
    VQRecordedObject(std::string className, const platform::Array& initArguments);
    virtual ~VQRecordedObject() = default;
    VQRecordedObject(const VQRecordedObject&) = delete;
    VQRecordedObject& operator=(const VQRecordedObject&) = delete;

    const std::string& className() const { return className_; }
    // 0 for an object of the daemon's own.
    int64_t constructionNumber() const { return number_; }
    platform::Value identity() const;

    void record(const std::string& selector, const platform::Array& arguments = {}) const;

protected:
    struct HostRole {
        std::string name;
    };
    explicit VQRecordedObject(HostRole role);

private:
    std::string className_;
    int64_t number_ = 0;
};

// An argument as the ledger records it: the object's identity, null for none.
platform::Value VQIdentityOf(const VQRecordedObject* object);
