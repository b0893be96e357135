/*
 * Builds hour labels at fixed steps across an interval, using ICU and the default locale. The list
 * is kept until another interval is asked for or the cache is emptied, which a new spacing does by
 * itself; after a change of locale the caller must call invalidateCaches().
 */
#include "platform/ui/fitness/VGUIChartTimeAxisDescriptor.h"

#include <cmath>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace platform::ui {

namespace {

// The locale's way of writing an hour alone.
std::unique_ptr<icu::SimpleDateFormat> hourFormat() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status))
        return nullptr;
    // "j" asks ICU for the locale's preferred hour cycle. ICU calls do nothing once status holds a
    // failure, so one check at the end covers both steps.
    const icu::UnicodeString pattern = generator->getBestPattern("j", status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, status);
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

} // namespace

void VGUIChartTimeAxisDescriptor::setAxisSpacing(double seconds) {
    // A step of zero or less would keep the loop in labelsForInterval from ending.
    if (!std::isfinite(seconds) || seconds <= 0)
        return;
    spacing_ = seconds;
    invalidateCaches();
}

const std::vector<VGUIChartTimeAxisDescriptor::Label>&
VGUIChartTimeAxisDescriptor::labelsForInterval(const platform::Date& start,
                                               const platform::Date& end) {
    // An empty cache means "not built", which is why clearing it is enough to force a rebuild. The
    // returned reference shows new contents after a later rebuild.
    if (!cache_.empty() && cachedStart_ == start && cachedEnd_ == end)
        return cache_;
    cache_.clear();
    cachedStart_ = start;
    cachedEnd_ = end;
    auto format = hourFormat();
    // The end counts too: 24 hours at six-hour steps give five labels.
    for (double t = start.secondsSinceReference(); t <= end.secondsSinceReference();
         t += spacing_) {
        const platform::Date at(t);
        icu::UnicodeString text;
        std::string utf8;
        // With no format, the labels keep their dates but have empty text.
        if (format)
            format->format(at.unixSeconds() * 1000.0, text);
        text.toUTF8String(utf8);
        cache_.push_back({at, utf8});
    }
    return cache_;
}

} // namespace platform::ui
