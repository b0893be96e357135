#include "calendarsync/JAVCalendarID.h"

#include "platform/log/Format.h"

#include <functional>

// Both saved and of the same row: an unsaved calendar has no UID to compare yet.
static bool sameCalendar(const CalCalendarRef& a, const CalCalendarRef& b) {
    if (a == b)
        return true;
    int64_t uidA = CalCalendarGetUID(a);
    return uidA >= 0 && uidA == CalCalendarGetUID(b);
}

std::optional<JAVCalendarID> JAVCalendarID::initWithCalendar(const CalCalendarRef& calendar) {
    if (!calendar)
        return std::nullopt;
    auto database = CalEntityCopyDatabase(calendar);
    auto local = database ? CalDatabaseCopyDefaultLocalCalendar(database) : nullptr;
    if (local && sameCalendar(local, calendar))
        return JAVCalendarID(std::nullopt, true);
    return JAVCalendarID(CalCalendarCopyUUID(calendar), false);
}

JAVCalendarID JAVCalendarID::initWithIdentifier(std::optional<std::string> identifier,
                                                bool isDefaultLocalCalendar) {
    return JAVCalendarID(std::move(identifier), isDefaultLocalCalendar);
}

bool JAVCalendarID::operator==(const JAVCalendarID& other) const {
    if (this == &other)
        return true;
    if (isDefaultLocalCalendar_ && other.isDefaultLocalCalendar_)
        return true;
    if (isDefaultLocalCalendar_ != other.isDefaultLocalCalendar_)
        return false;
    return identifier_ && other.identifier_ && *identifier_ == *other.identifier_;
}

size_t JAVCalendarID::hash() const {
    if (isDefaultLocalCalendar_)
        return 1;
    return identifier_ ? std::hash<std::string>()(*identifier_) : 0;
}

std::string JAVCalendarID::description() const {
    std::string what = isDefaultLocalCalendar_
                           ? std::string("Default local calendar")
                           : platform::log::format("UUID: %@", identifier_);
    return platform::log::format("<%@ %p; %@>", "JAVCalendarID", static_cast<const void*>(this),
                                 what);
}
