#include "platform/coaching/VGUIAddressBook.h"

#include "platform/coaching/RGCoachingService.h"

std::optional<std::string> VGUICopyUserFirstNameFromAddressBook() {
    const auto v = RGCoachingService::shared().fixture("firstName");
    if (!v.isString())
        return std::nullopt;
    return v.asString();
}
