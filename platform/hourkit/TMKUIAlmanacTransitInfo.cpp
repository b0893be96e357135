#include "platform/hourkit/TMKUIAlmanacTransitInfo.h"

#include <algorithm>
#include <cmath>

namespace platform::hourkit {

namespace {

constexpr double kJ2000 = 2451545.0; // Julian date of 2000-01-01 12:00 UTC
constexpr double kUnixEpochJD = 2440587.5;
constexpr double kObliquity = 23.4397; // degrees
constexpr double kHorizon = -0.833;    // degrees: refraction and the sun's radius

double rad(double deg) {
    return deg * M_PI / 180;
}

double deg(double rad) {
    return rad * 180 / M_PI;
}

double julian(Date d) {
    return d.unixSeconds() / 86400 + kUnixEpochJD;
}

Date fromJulian(double jd) {
    return Date::fromUnix((jd - kUnixEpochJD) * 86400);
}

struct Sun {
    double meanAnomaly; // degrees
    double eclipticLongitude;
    double declination;
};

Sun sunAt(double jd) {
    const double n = jd - kJ2000;
    const double m = std::fmod(357.5291 + 0.98560028 * n, 360);
    const double c =
        1.9148 * std::sin(rad(m)) + 0.02 * std::sin(rad(2 * m)) + 0.0003 * std::sin(rad(3 * m));
    // From the mean longitude, which keeps to the equinoxes as the perihelion moves.
    const double meanLongitude = std::fmod(280.46646 + 0.98564736 * n, 360);
    const double lambda = std::fmod(meanLongitude + c, 360);
    return {m, lambda, deg(std::asin(std::sin(rad(lambda)) * std::sin(rad(kObliquity))))};
}

// cos of the hour angle at which the sun stands at the horizon; outside [-1, 1] it never does.
double horizonCosine(double latitude, double declination) {
    return (std::sin(rad(kHorizon)) - std::sin(rad(latitude)) * std::sin(rad(declination))) /
           (std::cos(rad(latitude)) * std::cos(rad(declination)));
}

double upperAltitude(double latitude, double declination) {
    return 90 - std::fabs(latitude - declination);
}

double lowerAltitude(double latitude, double declination) {
    return std::fabs(latitude + declination) - 90;
}

// Rise (side -1) or set (+1) between the transit and the lowest point on that side: there is
// one when the sun crosses the horizon between them. Refined with the declination at the
// event.
std::optional<double> event(double transit, double latitude, int side) {
    const double lowest = transit + side * 0.5;
    if (upperAltitude(latitude, sunAt(transit).declination) <= kHorizon ||
        lowerAltitude(latitude, sunAt(lowest).declination) >= kHorizon)
        return std::nullopt;
    double when = lowest;
    for (int i = 0; i < 5; ++i) {
        const double c = std::clamp(horizonCosine(latitude, sunAt(when).declination), -1.0, 1.0);
        when = transit + side * deg(std::acos(c)) / 360;
    }
    return when;
}

} // namespace

std::shared_ptr<TMKUIAlmanacTransitInfo>
TMKUIAlmanacTransitInfo::transitInfoForDate(Date date,
                                            const std::shared_ptr<const kronlet::KTCity>& city) {
    if (!city)
        return nullptr;
    return transitInfoForDate(date, city->latitude, city->longitude);
}

std::shared_ptr<TMKUIAlmanacTransitInfo>
TMKUIAlmanacTransitInfo::transitInfoForDate(Date date, double latitude, double longitude) {
    auto info = std::make_shared<TMKUIAlmanacTransitInfo>();
    if (!std::isfinite(date.secondsSinceReference()) || std::fabs(latitude) > 90 ||
        std::fabs(longitude) > 180)
        return info;
    // The solar day whose noon is nearest the date, then its true noon.
    const double day = std::round(julian(date) - kJ2000 + longitude / 360);
    const double meanNoon = day - longitude / 360;
    const Sun noonSun = sunAt(kJ2000 + meanNoon);
    const double transit = kJ2000 + meanNoon + 0.0053 * std::sin(rad(noonSun.meanAnomaly)) -
                           0.0069 * std::sin(rad(2 * noonSun.eclipticLongitude));
    if (auto r = event(transit, latitude, -1))
        info->rise_ = fromJulian(*r);
    if (auto s = event(transit, latitude, +1))
        info->set_ = fromJulian(*s);
    if (info->rise_ || info->set_)
        return info;
    info->constantSun_ = upperAltitude(latitude, sunAt(transit).declination) > kHorizon
                             ? TMKUIAlmanacConstantSunUp
                             : TMKUIAlmanacConstantSunDown;
    return info;
}

} // namespace platform::hourkit
