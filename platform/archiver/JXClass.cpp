/*
 * Lists the property-list classes and formats class lists for messages.
 */
#include "platform/archiver/JXClass.h"

namespace platform::archiver {

// Static storage keeps the returned span valid for the whole run. JXError is not among them.
static constexpr JXClass kPropertyListClasses[] = {kJXNull, kJXNumber, kJXString, kJXDate,
                                                   kJXData, kJXArray,  kJXDictionary};

std::span<const JXClass> propertyListClasses() { return kPropertyListClasses; }

std::string describeClasses(std::span<const JXClass> classes) {
    std::string out = "{";
    for (size_t i = 0; i < classes.size(); ++i) {
        // No separator goes before the first name; an empty list gives "{}".
        if (i)
            out += ", ";
        out += classes[i].name;
    }
    return out + "}";
}

} // namespace platform::archiver
