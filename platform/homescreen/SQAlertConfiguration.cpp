/*
 * Puts the type and topic into a dictionary; an unset topic appears as empty text.
 */
#include "platform/homescreen/SQAlertConfiguration.h"

platform::Dictionary SQAlertConfiguration::dictionary() const {
    return {{"type", type_}, {"topic", topic_}};
}
