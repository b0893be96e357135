/*
 * Turns an instant into the locale's time text with the byte range of its designator, and tells
 * observers when that text may have changed. A request starts in format(), which returns its last
 * text while the key holds; otherwise it goes to a SharedFormat from a process-wide table, which
 * keeps recent texts by wall minute and runs ICU on a miss. Setters and the minute tick make no
 * text: they call textDidChange(), and observers ask again. The shared tables and each
 * SharedFormat have mutexes, while a formatter's own fields have none.
 */
#include "platform/hourkit/TMKTimeFormatter.h"

#include "platform/foundation/JXLocale.h"
#include "platform/hourkit/TMKDate.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

namespace platform::hourkit {

namespace {

// Includes the no-break spaces, which locale patterns may put between the digits and the
// designator.
bool isSpace(UChar32 c) {
    return u_isUWhiteSpace(c) || c == 0x202F || c == 0x00A0;
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Bytes the UTF-16 units [from, to) take in UTF-8.
size_t utf8Length(const icu::UnicodeString& s, int32_t from, int32_t to) {
    size_t bytes = 0;
    for (int32_t i = from; i < to; i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        // A surrogate pair is one step of two units and counts four bytes.
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

// The locale's hours and minutes, with its own hour cycle.
icu::UnicodeString timePattern(const icu::Locale& locale, bool narrowGerman) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return u"HH:mm";
    // In a skeleton "j" stands for the hour in the locale's preferred cycle, so the pattern has an
    // "a" field only where that cycle needs one.
    icu::UnicodeString pattern = generator->getBestPattern(u"jmm", status);
    if (narrowGerman && std::string(locale.getLanguage()) == "de" && pattern.indexOf(u'a') >= 0) {
        const int32_t start = pattern.indexOf(u'a');
        int32_t end = start;
        while (end < pattern.length() && pattern[end] == u'a')
            ++end;
        // Five letters ask ICU for the narrow form. The whole run is replaced, so "h:mm a" becomes
        // "h:mm aaaaa" however many letters stood there.
        pattern.replace(start, end - start, u"aaaaa");
    }
    return pattern;
}

// The pattern is the locale's whatever the zone, and the generator reads the locale's whole
// calendar data: made once for each locale and form.
const icu::UnicodeString& keptTimePattern(const std::string& localeIdentifier, bool narrowGerman) {
    static std::mutex lock;
    static std::map<std::pair<std::string, bool>, icu::UnicodeString> patterns;
    const std::lock_guard<std::mutex> hold(lock);
    auto [at, added] = patterns.try_emplace({localeIdentifier, narrowGerman});
    if (added)
        at->second = timePattern(icu::Locale(localeIdentifier.c_str()), narrowGerman);
    // The reference outlives the lock: map nodes do not move, and entries are neither erased nor
    // changed once made.
    return at->second;
}

// The minute the zone's wall clock shows at that instant, as the formatter's calendar works
// it out; NaN, which matches nothing, when the zone cannot tell its offset.
double wallMinute(const icu::TimeZone& zone, double unixMillis) {
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(unixMillis, false, raw, daylight, status);
    if (U_FAILURE(status))
        return std::nan("");
    // Offsets are in milliseconds: at instant 0 a zone 5:45 ahead gives 20700000 / 60000 = 345.
    // Floor, not truncation, keeps the minutes before 1970 apart: -30000 gives -1, not 0.
    return std::floor((unixMillis + raw + daylight) / 60000.0);
}

} // namespace

// `lock` guards the formatter and the texts. The zone is compared under the table's lock instead,
// which works because it is set before the object is handed out.
struct TMKTimeFormatter::SharedFormat {
    std::unique_ptr<const icu::TimeZone> zone; // as made, never changed
    std::mutex lock;                           // held while formatting
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    // The last texts made, by wall minute and spacing: a page of cities makes new formatters
    // as it scrolls, each showing a time that one before it has shown.
    std::map<std::pair<double, bool>, Text> texts;
    static constexpr size_t kKeptTexts = 64;

    Text textAt(double unixMillis, double wallMinute, bool suppressesWhitespace);
    Text make(double unixMillis, bool suppressesWhitespace) const;
};

TMKTimeFormatter::Text TMKTimeFormatter::SharedFormat::textAt(double unixMillis, double wallMinute,
                                                              bool suppressesWhitespace) {
    const std::lock_guard<std::mutex> hold(lock);
    // NaN compares neither less nor greater than any number, which would break the map's ordering,
    // so this text is made without being kept.
    if (std::isnan(wallMinute))
        return make(unixMillis, suppressesWhitespace);
    const std::pair<double, bool> key{wallMinute, suppressesWhitespace};
    if (const auto found = texts.find(key); found != texts.end())
        return found->second;
    // At 64 texts the whole map is dropped before the next is added. Callers hold copies, so
    // nothing refers to the dropped ones.
    if (texts.size() >= kKeptTexts)
        texts.clear();
    return texts.emplace(key, make(unixMillis, suppressesWhitespace)).first->second;
}

TMKTimeFormatter::Text TMKTimeFormatter::SharedFormat::make(double unixMillis,
                                                            bool suppressesWhitespace) const {
    icu::UnicodeString text;
    icu::FieldPosition designator(UDAT_AM_PM_FIELD);
    // ICU gives the designator's place in UTF-16 units; both ends stay 0 when the pattern has
    // none.
    formatter->format(unixMillis, text, designator);
    int32_t start = designator.getBeginIndex();
    int32_t end = designator.getEndIndex();
    if (suppressesWhitespace && end > start) {
        // The space between the digits and the designator, on whichever side it stands.
        while (start > 0 && isSpace(text.char32At(start - 1))) {
            // Removing a unit before the designator moves both its ends: "9:41 PM" has it at 5 to
            // 7, and "9:41PM" at 4 to 6. Spaces after it leave the ends alone.
            text.remove(start - 1, 1);
            --start;
            --end;
        }
        while (end < text.length() && isSpace(text.char32At(end)))
            text.remove(end, 1);
    }
    Text out{utf8(text), {}};
    // Measured after the spaces are gone, so the range fits the text returned. With U+202F kept in
    // "9:41 PM", the designator starts at unit 5 but at byte 4 + 3 = 7, with length 2.
    if (end > start)
        out.designator = {utf8Length(text, 0, start), utf8Length(text, start, end)};
    return out;
}

std::shared_ptr<TMKTimeFormatter::SharedFormat>
TMKTimeFormatter::sharedFormat(const std::string& localeIdentifier, bool narrowGerman,
                               const icu::TimeZone& zone) {
    static std::mutex lock;
    static std::map<std::tuple<std::string, bool, std::string>, std::shared_ptr<SharedFormat>> made;
    icu::UnicodeString zoneId;
    // Held while a formatter is made, so callers asking for the same one at once share a single
    // object.
    const std::lock_guard<std::mutex> hold(lock);
    auto& format = made[{localeIdentifier, narrowGerman, utf8(zone.getID(zoneId))}];
    // A zone of the same name with other rules gets a formatter of its own.
    if (format && *format->zone == zone)
        return format;
    const icu::Locale locale(localeIdentifier.c_str());
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(
        keptTimePattern(localeIdentifier, narrowGerman), locale, status);
    // The calendar carries the zone the text is written in; the formatter takes ownership of it.
    if (U_SUCCESS(status))
        formatter->adoptCalendar(new icu::GregorianCalendar(zone, locale, status));
    // The table entry is still untouched here, so a failure is not remembered and a later call
    // tries again.
    if (U_FAILURE(status))
        return nullptr;
    // Replacing an entry does not end the old object: formatters holding it in icu_ keep it alive.
    format = std::make_shared<SharedFormat>();
    format->zone.reset(zone.clone());
    format->formatter = std::move(formatter);
    return format;
}

TMKTimeFormatter::TMKTimeFormatter() : zone_(JXTimeZone::systemTimeZone()) {}

// A tick_ of 0 means that no handler is registered.
TMKTimeFormatter::~TMKTimeFormatter() {
    if (tick_)
        TMKClockTimer::sharedInstance().stopMinuteUpdatesForToken(tick_);
}

void TMKTimeFormatter::setTimeZone(std::shared_ptr<const JXTimeZone> zone) {
    // currentKey() and icuFormatter() dereference zone_, so a null argument is replaced before it
    // is stored.
    zone_ = zone ? std::move(zone) : JXTimeZone::systemTimeZone();
    textDidChange();
}

void TMKTimeFormatter::setSuppressesDesignatorWhitespace(bool suppresses) {
    if (suppressesWhitespace_ == suppresses)
        return;
    suppressesWhitespace_ = suppresses;
    textDidChange();
}

void TMKTimeFormatter::_setUseNarrowDesignatorTextForGerman(bool narrow) {
    if (narrowGerman_ == narrow)
        return;
    narrowGerman_ = narrow;
    textDidChange();
}

// Reasons form a set, so one release undoes any number of pauses with the same reason. With "a"
// and "b" held, releasing "a" changes nothing. Pausing stops the ticks, not the clock: text asked
// for meanwhile still shows the present time.
void TMKTimeFormatter::setPaused(bool paused, const std::string& reason) {
    const bool was = isPaused();
    if (paused)
        pauseReasons_.insert(reason);
    else
        pauseReasons_.erase(reason);
    if (was == isPaused())
        return;
    updateTicking();
    // Coming back shows now again.
    if (!isPaused())
        textDidChange();
}

void TMKTimeFormatter::setOverrideDate(std::optional<Date> date) {
    if (overrideDate_ == date)
        return;
    overrideDate_ = date;
    textDidChange();
}

Date TMKTimeFormatter::displayedDate() const {
    return overrideDate_ ? *overrideDate_ : TMKDate::unmodifiedDate();
}

// Zones are compared by pointer, so an equal zone in another object only costs a new lookup. A NaN
// minute makes the key unequal even to itself, and the text is made anew each time.
TMKTimeFormatter::Key TMKTimeFormatter::currentKey(double unixMillis) const {
    return {JXLocale::generation(), zone_, narrowGerman_, suppressesWhitespace_,
            wallMinute(zone_->icuZone(), unixMillis)};
}

std::shared_ptr<TMKTimeFormatter::SharedFormat> TMKTimeFormatter::icuFormatter() const {
    if (icu_ && icuKey_.localeGeneration == JXLocale::generation() && icuKey_.zone == zone_ &&
        icuKey_.narrowGerman == narrowGerman_)
        return icu_;
    // Spacing and minute do not affect the ICU formatter; they get fixed values and are left out
    // of the test above.
    icuKey_ = {JXLocale::generation(), zone_, narrowGerman_, false, 0};
    icu_ = sharedFormat(JXLocale::currentLocaleIdentifier(), narrowGerman_, zone_->icuZone());
    return icu_;
}

TMKTimeFormatter::Text TMKTimeFormatter::format() const {
    const double millis = displayedDate().unixSeconds() * 1000.0;
    const Key key = currentKey(millis);
    // At 9:41:10 and 9:41:50 the key is the same, so the second call returns the kept text.
    if (lastKey_ == key)
        return last_;
    const std::shared_ptr<SharedFormat> shared = icuFormatter();
    // The last text and key stay as they were, so the next call tries again.
    if (!shared)
        return {};
    last_ = shared->textAt(millis, key.wallMinute, suppressesWhitespace_);
    lastKey_ = key;
    return last_;
}

std::string TMKTimeFormatter::timeAndDesignatorText() const {
    return format().text;
}

platform::ui::JXRange TMKTimeFormatter::designatorRangeInTimeAndDesignatorText() const {
    return format().designator;
}

void TMKTimeFormatter::addObserver(std::weak_ptr<TMKTimeFormatterObserver> observer) {
    observers_.push_back(std::move(observer));
    updateTicking();
}

void TMKTimeFormatter::removeObserver(const std::shared_ptr<TMKTimeFormatterObserver>& observer) {
    // Drops every entry for this observer, along with those whose observer is gone.
    std::erase_if(observers_, [&](const auto& weak) {
        auto strong = weak.lock();
        return !strong || strong == observer;
    });
    updateTicking();
}

void TMKTimeFormatter::textDidChange() {
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    // A copy, because an observer may add or remove observers while being told, which would upset
    // a loop over the member itself. One added during the round first hears of the next change.
    const auto observers = observers_;
    for (const auto& weak : observers)
        if (auto strong = weak.lock())
            strong->timeFormatterTextDidChange(*this);
}

// Ticks only while someone listens and nothing pauses it.
void TMKTimeFormatter::updateTicking() {
    const bool wanted = !isPaused() && !observers_.empty();
    auto& timer = TMKClockTimer::sharedInstance();
    // tick_ records whether a handler is registered, so repeated calls neither register twice nor
    // stop twice.
    if (!wanted && tick_) {
        timer.stopMinuteUpdatesForToken(tick_);
        tick_ = 0;
    }
    if (!wanted || tick_)
        return;
    // The timer keeps the handler. A strong reference in it would keep the formatter alive, and
    // the destructor that stops the tick would not run. weak_from_this() is empty unless a
    // shared_ptr owns the formatter.
    std::weak_ptr<TMKTimeFormatter> weak = weak_from_this();
    tick_ = timer.startMinuteUpdatesWithHandler(
        [weak](Date) {
            if (auto self = weak.lock())
                self->textDidChange();
        },
        [] { return std::string("TMKTimeFormatter"); });
}

} // namespace platform::hourkit
