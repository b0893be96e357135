/*
 * Gives each fake its identity and sends its calls to the shared ledger under it.
 */
#include "platform/vitalhost/VQRecordedObject.h"

#include "platform/vitalhost/VQRecordingLedger.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

// className_ must stay declared before number_: members are set in that order, and
// recordConstruction reads the name.
VQRecordedObject::VQRecordedObject(std::string className, const Array& initArguments)
    : className_(std::move(className)),
      number_(VQRecordingLedger::shared().recordConstruction(className_, initArguments)) {}

VQRecordedObject::VQRecordedObject(HostRole role) : className_(std::move(role.name)) {}

Value VQRecordedObject::identity() const {
    // The ledger numbers from 1, so 0 is free to mark a host object, whose making is not recorded.
    if (number_ == 0)
        return Dictionary{{"host", className_}};
    return Dictionary{{"object", number_}};
}

void VQRecordedObject::record(const std::string& selector, const Array& arguments) const {
    VQRecordingLedger::shared().recordCall(identity(), selector, arguments);
}

Value VQIdentityOf(const VQRecordedObject* object) {
    return object ? object->identity() : Value();
}
