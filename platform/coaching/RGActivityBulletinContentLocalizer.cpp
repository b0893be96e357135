/*
 * Builds each bulletin text as an operation name followed by key=value fields, then hands the
 * stream to text(), which decides whether the caller gets the string or nothing. No state is kept
 * between calls, and the fixture is asked anew for each text, so changing it affects the next
 * call. The field names and their order are the output format, so renaming or reordering them
 * changes what callers compare against.
 */
#include "platform/coaching/RGActivityBulletinContentLocalizer.h"

#include "platform/coaching/RGCoachingService.h"

#include <sstream>

namespace {

// The type is checked before the value is read, so a fixture that is not a bool counts as false.
bool answersNil() {
    const auto v = RGCoachingService::shared().fixture("localizerAnswersNil");
    return v.isBool() && v.asBool();
}

// The comma depends on whether anything has been written yet: {1, 2} gives "1,2", {7} gives "7"
// and an empty vector gives "".
std::string list(const std::vector<uint64_t>& goalTypes) {
    std::string out;
    for (uint64_t t : goalTypes)
        out += (out.empty() ? "" : ",") + std::to_string(t);
    return out;
}

std::optional<std::string> text(const std::ostringstream& s) {
    if (answersNil())
        return std::nullopt;
    return s.str();
}

} // namespace

std::optional<std::string> RGActivityBulletinContentLocalizer::localizedTitleForIncompleteGoalTypes(
    const std::vector<uint64_t>& goalTypes, double percentComplete, double valueRemaining,
    const std::string& progressEventIdentifier) {
    std::ostringstream s;
    // Numbers use the stream's default format of six significant digits, unscaled: 0.5 prints as
    // "0.5" and 1234567.0 as "1.23457e+06".
    s << "title.incomplete goals=" << list(goalTypes) << " percent=" << percentComplete
      << " remaining=" << valueRemaining << " event=" << progressEventIdentifier;
    return text(s);
}

std::optional<std::string>
RGActivityBulletinContentLocalizer::localizedDescriptionForIncompleteGoalTypes(
    const std::vector<uint64_t>& goalTypes, double percentComplete, double value,
    double valueRemaining, platform::Date, const std::optional<std::string>& firstName,
    const std::string& energyUnit, bool isWheelchairUser,
    const std::string& progressEventIdentifier, int64_t minutesToWalkToCompleteRing,
    bool hasCurrentMoveStreak) {
    std::ostringstream s;
    // The date parameter is unnamed and not printed, so calls that differ only in it give the same
    // text. Bools print as 1 or 0, and a missing first name looks the same as an empty one.
    s << "description.incomplete goals=" << list(goalTypes) << " percent=" << percentComplete
      << " value=" << value << " remaining=" << valueRemaining << " name=" << firstName.value_or("")
      << " unit=" << energyUnit << " wheelchair=" << isWheelchairUser
      << " event=" << progressEventIdentifier << " walk=" << minutesToWalkToCompleteRing
      << " streak=" << hasCurrentMoveStreak;
    return text(s);
}

std::optional<std::string> RGActivityBulletinContentLocalizer::localizedTitleForGoalsCompleted(
    const std::vector<uint64_t>& goalTypes, bool isWheelchairUser) {
    std::ostringstream s;
    s << "title.completed goals=" << list(goalTypes) << " wheelchair=" << isWheelchairUser;
    return text(s);
}

std::optional<std::string>
RGActivityBulletinContentLocalizer::localizedDescriptionForGoalsCompleted(
    const std::vector<uint64_t>& goalTypes, bool singleGoalExceeded, platform::Date,
    const std::optional<std::string>& firstName, bool isWheelchairUser) {
    std::ostringstream s;
    // Here too the date is left out of the text.
    s << "description.completed goals=" << list(goalTypes) << " exceeded=" << singleGoalExceeded
      << " name=" << firstName.value_or("") << " wheelchair=" << isWheelchairUser;
    return text(s);
}

std::optional<std::string>
RGActivityBulletinContentLocalizer::localizedTitleForFirstPeekcardType(int64_t type) {
    std::ostringstream s;
    s << "title.firstPeekcard type=" << type;
    return text(s);
}

std::optional<std::string>
RGActivityBulletinContentLocalizer::localizedDescriptionForFirstPeekcardType(
    int64_t type, const std::optional<std::string>& firstName, platform::Date,
    const std::optional<VTActivitySummary>& activitySummary, bool isWheelchairUser) {
    std::ostringstream s;
    // Only the presence of a summary shows, as "yes" or "no"; two different summaries give the
    // same text.
    s << "description.firstPeekcard type=" << type << " name=" << firstName.value_or("")
      << " summary=" << (activitySummary ? "yes" : "no") << " wheelchair=" << isWheelchairUser;
    return text(s);
}
