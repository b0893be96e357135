#pragma once

#include "platform/caldb/CalendarDatabase.h"

#include <cstddef>
#include <optional>
#include <string>

// The name of a calendar on both devices: the default local calendar, or a calendar UUID.
class JAVCalendarID {
public:
    // None for a null calendar.
    static std::optional<JAVCalendarID> initWithCalendar(const CalCalendarRef& calendar);
    static JAVCalendarID initWithIdentifier(std::optional<std::string> identifier,
                                            bool isDefaultLocalCalendar);

    bool isDefaultLocalCalendar() const { return isDefaultLocalCalendar_; }
    const std::optional<std::string>& identifier() const { return identifier_; }

    // Both name the default local calendar, or both carry the same UUID (two without one
    // are not equal).
    bool operator==(const JAVCalendarID& other) const;
    size_t hash() const;
    std::string description() const;

private:
    JAVCalendarID(std::optional<std::string> identifier, bool isDefaultLocalCalendar)
        : identifier_(std::move(identifier)), isDefaultLocalCalendar_(isDefaultLocalCalendar) {}

    std::optional<std::string> identifier_;
    bool isDefaultLocalCalendar_ = false;
};
