#pragma once

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/kronlet/KTCityDatabase.h"

#include <filesystem>
#include <string>

// The world clock's test cities: half- and quarter-hour zones, a pair either side of the date
// line, a zone with summer time, a polar city and one near the polar circle, and a city with
// no place. The wearer's list below has fifteen entries, one city twice.
namespace cityfixture {

inline constexpr int kKolkata = 1, kKathmandu = 2, kKiritimati = 3, kPagoPago = 4, kNewYork = 5,
                     kLongyearbyen = 6, kTromso = 7, kNowhere = 8, kLondon = 9, kTokyo = 10,
                     kSydney = 11, kBerlin = 12, kCupertino = 13, kSaoPaulo = 14;

inline const std::vector<int> kWearersList = {
    kCupertino, kKolkata, kKathmandu, kKiritimati, kPagoPago, kNewYork,  kLongyearbyen, kTromso,
    kNowhere,   kLondon,  kTokyo,     kSydney,     kBerlin,   kSaoPaulo, kNewYork};

inline platform::Dictionary city(int id, const char* name, const char* zone, double latitude,
                                 double longitude) {
    return {{"id", platform::Value(int64_t(id))},
            {"name", platform::Value(std::string(name))},
            {"zone", platform::Value(std::string(zone))},
            {"latitude", platform::Value(latitude)},
            {"longitude", platform::Value(longitude)}};
}

inline platform::Array database() {
    return {
        city(kKolkata, "Kolkata", "Asia/Kolkata", 22.573, 88.364),
        city(kKathmandu, "Kathmandu", "Asia/Kathmandu", 27.717, 85.324),
        city(kKiritimati, "Kiritimati", "Pacific/Kiritimati", 1.872, -157.429),
        city(kPagoPago, "Pago Pago", "Pacific/Pago_Pago", -14.279, -170.7),
        city(kNewYork, "New York", "America/New_York", 40.714, -74.006),
        city(kLongyearbyen, "Longyearbyen", "Arctic/Longyearbyen", 78.223, 15.647),
        city(kTromso, "Tromsø", "Europe/Oslo", 69.649, 18.956),
        platform::Dictionary{{"id", platform::Value(int64_t(kNowhere))},
                             {"name", platform::Value(std::string("Nowhere"))},
                             {"zone", platform::Value(std::string("UTC"))}},
        city(kLondon, "London", "Europe/London", 51.507, -0.128),
        city(kTokyo, "Tokyo", "Asia/Tokyo", 35.69, 139.692),
        city(kSydney, "Sydney", "Australia/Sydney", -33.869, 151.209),
        city(kBerlin, "Berlin", "Europe/Berlin", 52.52, 13.405),
        city(kCupertino, "Cupertino", "America/Los_Angeles", 37.323, -122.032),
        city(kSaoPaulo, "São Paulo", "America/Sao_Paulo", -23.551, -46.633),
    };
}

inline bool install(const std::string& root, const platform::Value& list) {
    const std::filesystem::path path = root + platform::kronlet::kKTCityDatabasePath;
    std::filesystem::create_directories(path.parent_path());
    return bool(
        platform::writePropertyListFile(path.string(), list, platform::PropertyListFormat::Xml));
}

} // namespace cityfixture
