#pragma once

#include <chrono>
#include <compare>

namespace platform {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the property-list epoch.
class Date {
public:
    static constexpr double kUnixToReferenceOffset = 978307200.0;

    Date() = default;
    explicit Date(double secondsSinceReference) : seconds_(secondsSinceReference) {}

    static Date fromUnix(double unixSeconds) { return Date(unixSeconds - kUnixToReferenceOffset); }
    static Date fromSystemClock(std::chrono::system_clock::time_point t);

    double secondsSinceReference() const { return seconds_; }
    double unixSeconds() const { return seconds_ + kUnixToReferenceOffset; }

    // "2001-01-01T00:00:00Z": whole seconds, UTC, as XML property lists write it.
    std::string iso8601() const;
    // Parses the XML property-list form; false on anything else.
    static bool parseIso8601(const std::string& text, Date& out);

    auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0;
};

} // namespace platform
