/*
 * Parses a client's dictionary into an immutable set of trim times and a rotation, or into null.
 * All checks are made while parsing, since the constructor stores whatever it is given.
 */
#include "platform/media/QIVideoAdjustments.h"

#include "platform/media/MVMediaLimits.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace platform::media {

namespace {

// Reals or integers; booleans are no numbers here.
std::optional<double> secondsAt(const Dictionary& d, std::string_view key, bool& malformed) {
    // An absent key gives nothing and leaves the flag alone; a bad value sets it. The flag is
    // never cleared here, so one variable can collect the outcome of several reads, and a returned
    // number counts only if it is still false.
    auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    const Value& v = it->second;
    double s;
    if (auto* real = v.getIf<double>())
        s = *real;
    else if (v.isInteger())
        s = double(v.asInt());
    else {
        malformed = true;
        return std::nullopt;
    }
    // NaN would pass both comparisons, as each is false for it, so finiteness is tested
    // separately.
    if (!std::isfinite(s) || s < 0 || s > kMVMaximumDurationSeconds)
        malformed = true;
    return s;
}

} // namespace

QIVideoAdjustments::QIVideoAdjustments(double trimStart, double trimEnd, int rotation)
    : trimStart_(trimStart), trimEnd_(trimEnd), rotation_(rotation) {}

std::shared_ptr<QIVideoAdjustments>
QIVideoAdjustments::initWithPropertyListDictionary(const Dictionary& d) {
    // Unknown keys are refused, so a misspelt key fails instead of silently exporting the video
    // without its trim.
    for (const auto& [key, value] : d)
        if (key != kQIVideoAdjustmentsTrimStartKey && key != kQIVideoAdjustmentsTrimEndKey &&
            key != kQIVideoAdjustmentsRotationKey)
            return nullptr;
    bool malformed = false;
    double start = secondsAt(d, kQIVideoAdjustmentsTrimStartKey, malformed).value_or(0);
    std::optional<double> end = secondsAt(d, kQIVideoAdjustmentsTrimEndKey, malformed);
    // An explicit end of 0 is refused even without a start, because the start defaults to 0. A
    // stored 0 can therefore only mean that no end was sent.
    if (malformed || (end && *end <= start))
        return nullptr;
    int rotation = 0;
    // Presence is tested apart from the type, so a rotation of the wrong kind is refused and not
    // taken for the default. Values such as -90 and 360 are refused too, not normalised.
    if (d.find(kQIVideoAdjustmentsRotationKey) != d.end()) {
        auto degrees = get<int64_t>(d, kQIVideoAdjustmentsRotationKey);
        if (!degrees || (*degrees != 0 && *degrees != 90 && *degrees != 180 && *degrees != 270))
            return nullptr;
        rotation = int(*degrees);
    }
    return std::make_shared<QIVideoAdjustments>(start, end.value_or(0), rotation);
}

} // namespace platform::media
