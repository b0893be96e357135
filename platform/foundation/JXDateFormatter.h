#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXTimeZone.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Dates to text and back by an ICU pattern, in a locale (the current one by default) and a
// zone (the system one by default). Parsing is strict: the whole text must match.
class JXDateFormatter {
public:
    JXDateFormatter();

    const std::string& dateFormat() const { return format_; }
    void setDateFormat(std::string format) { format_ = std::move(format); }
    void setLocaleIdentifier(std::string identifier) { locale_ = std::move(identifier); }
    void setTimeZone(std::shared_ptr<const JXTimeZone> zone);

    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(const std::string& text) const;
    // One short symbol a day, Sunday first, whatever day the locale's week starts on.
    std::vector<std::string> veryShortWeekdaySymbols() const;

private:
    std::string format_;
    std::string locale_;
    std::shared_ptr<const JXTimeZone> zone_;
};

} // namespace platform
