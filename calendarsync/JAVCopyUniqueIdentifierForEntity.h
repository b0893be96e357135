#pragma once

#include "platform/caldb/CalendarDatabase.h"

#include <optional>
#include <string>

// The identifier the phone knows an entity by: a calendar's UUID, an event's or task's unique
// identifier, a store's account persistent ID; none for other entities.
std::optional<std::string> JAVCopyUniqueIdentifierForEntity(const CalEntityRef& entity);
