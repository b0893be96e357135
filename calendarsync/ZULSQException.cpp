/*
 * Builds the exception, moving the optional error dictionary in beside name and reason.
 */
#include "calendarsync/ZULSQException.h"

ZULSQException::ZULSQException(std::string name, std::string reason,
                               std::optional<platform::Dictionary> userInfo)
    : JXException(std::move(name), std::move(reason)), userInfo_(std::move(userInfo)) {}
