#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/hourkit/TMKClockTimer.h"
#include "platform/ui/JXAttributedString.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unicode/smpdtfmt.h>
#include <vector>

namespace platform::hourkit {

class TMKTimeFormatter;

class TMKTimeFormatterObserver {
public:
    virtual ~TMKTimeFormatterObserver() = default;
    virtual void timeFormatterTextDidChange(TMKTimeFormatter& formatter) = 0;
};

// The time of day as the current locale writes it ("9:41 AM", "09:41"), in a zone, for the
// override date when one is set, else for now. While it has observers and is not paused it
// ticks: each minute they hear that the text changed. Used on the main queue.
class TMKTimeFormatter : public std::enable_shared_from_this<TMKTimeFormatter> {
public:
    TMKTimeFormatter();
    ~TMKTimeFormatter();
    TMKTimeFormatter(const TMKTimeFormatter&) = delete;
    TMKTimeFormatter& operator=(const TMKTimeFormatter&) = delete;

    const std::shared_ptr<const JXTimeZone>& timeZone() const { return zone_; }
    // Null is the system zone.
    void setTimeZone(std::shared_ptr<const JXTimeZone> zone);
    void setSuppressesDesignatorWhitespace(bool suppresses);
    // German writes no designator; with this a 12-hour German time gets the narrow one.
    void _setUseNarrowDesignatorTextForGerman(bool narrow);
    // Paused while any reason holds it.
    void setPaused(bool paused, const std::string& reason);
    bool isPaused() const { return !pauseReasons_.empty(); }
    const std::optional<Date>& overrideDate() const { return overrideDate_; }
    void setOverrideDate(std::optional<Date> date);

    // The date shown: the override date, else now.
    Date displayedDate() const;
    std::string timeAndDesignatorText() const;
    // Byte range of the designator in that text; not found in a 24-hour locale.
    platform::ui::JXRange designatorRangeInTimeAndDesignatorText() const;

    void addObserver(std::weak_ptr<TMKTimeFormatterObserver> observer);
    void removeObserver(const std::shared_ptr<TMKTimeFormatterObserver>& observer);
    // The locale changed: the text may have.
    void localeChanged() { textDidChange(); }

private:
    struct Text {
        std::string text;
        platform::ui::JXRange designator;
    };
    Text format() const;
    // ICU's formatter for a locale, zone and designator form, made once for the process and
    // shared by every formatter showing them: making one costs far more than formatting, and
    // a list or a page of cities makes formatters as it scrolls. Formats one caller at a time.
    struct SharedFormat;
    static std::shared_ptr<SharedFormat> sharedFormat(const std::string& localeIdentifier,
                                                      bool narrowGerman, const icu::TimeZone& zone);
    // The shared formatter for the locale, zone and designator form now in force, kept while
    // they hold.
    std::shared_ptr<SharedFormat> icuFormatter() const;
    void textDidChange();
    void updateTicking();

    std::shared_ptr<const JXTimeZone> zone_;
    bool suppressesWhitespace_ = false;
    bool narrowGerman_ = false;
    std::set<std::string> pauseReasons_;
    std::optional<Date> overrideDate_;
    std::vector<std::weak_ptr<TMKTimeFormatterObserver>> observers_;
    TMKClockTimerToken tick_ = 0;

    // What the ICU formatter and the last text were made for. The text shows the zone's wall
    // clock to the minute, so one wall minute is one text; the zone is held so that its
    // address cannot pass to another.
    struct Key {
        uint64_t localeGeneration = 0;
        std::shared_ptr<const JXTimeZone> zone;
        bool narrowGerman = false;
        bool suppressesWhitespace = false;
        double wallMinute = 0;
        bool operator==(const Key&) const = default;
    };
    Key currentKey(double unixMillis) const;

    mutable std::shared_ptr<SharedFormat> icu_;
    mutable Key icuKey_;
    mutable std::optional<Key> lastKey_;
    mutable Text last_;
};

} // namespace platform::hourkit
