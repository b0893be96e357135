#include "platform/kronlet/KTCityDatabaseInstall.h"

#include "platform/foundation/PropertyList.h"
#include "platform/kronlet/KTCityDatabase.h"

#include <filesystem>

namespace platform::kronlet {

namespace {

struct CityRow {
    int id;
    const char* name;
    const char* zone;
    double latitude, longitude;
};

// Our own list: the places the world clock offers, a spread of zones (half- and quarter-hour
// ones, both sides of the date line) and latitudes up to the polar days.
constexpr CityRow kCities[] = {
    {1, "Cupertino", "America/Los_Angeles", 37.323, -122.032},
    {2, "New York", "America/New_York", 40.714, -74.006},
    {3, "London", "Europe/London", 51.507, -0.128},
    {4, "Paris", "Europe/Paris", 48.857, 2.352},
    {5, "Berlin", "Europe/Berlin", 52.520, 13.405},
    {6, "Tokyo", "Asia/Tokyo", 35.690, 139.692},
    {7, "Sydney", "Australia/Sydney", -33.869, 151.209},
    {8, "Mumbai", "Asia/Kolkata", 19.076, 72.878},
    {9, "Kathmandu", "Asia/Kathmandu", 27.717, 85.324},
    {10, "Kiritimati", "Pacific/Kiritimati", 1.872, -157.429},
    {11, "Pago Pago", "Pacific/Pago_Pago", -14.279, -170.700},
    {12, "Longyearbyen", "Arctic/Longyearbyen", 78.223, 15.647},
    {13, "Tromsø", "Europe/Oslo", 69.649, 18.956},
    {14, "Reykjavík", "Atlantic/Reykjavik", 64.147, -21.942},
    {15, "Honolulu", "Pacific/Honolulu", 21.307, -157.858},
    {16, "Anchorage", "America/Anchorage", 61.218, -149.900},
    {17, "São Paulo", "America/Sao_Paulo", -23.551, -46.633},
    {18, "Cairo", "Africa/Cairo", 30.044, 31.236},
    {19, "Moscow", "Europe/Moscow", 55.756, 37.617},
    {20, "Dubai", "Asia/Dubai", 25.205, 55.271},
    {21, "Singapore", "Asia/Singapore", 1.352, 103.820},
    {22, "Auckland", "Pacific/Auckland", -36.848, 174.763},
    {23, "Chatham Islands", "Pacific/Chatham", -43.956, -176.560},
    {24, "Quito", "America/Guayaquil", -0.180, -78.467},
    {25, "McMurdo Station", "Antarctica/McMurdo", -77.846, 166.676},
};

} // namespace

Status installCityDatabase(const std::string& hostRoot) {
    Array entries;
    for (const CityRow& c : kCities)
        entries.push_back(Dictionary{{"id", Value(int64_t(c.id))},
                                     {"name", Value(std::string(c.name))},
                                     {"zone", Value(std::string(c.zone))},
                                     {"latitude", Value(c.latitude)},
                                     {"longitude", Value(c.longitude)}});
    const std::filesystem::path path = hostRoot + kKTCityDatabasePath;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return writePropertyListFile(path.string(), Value(std::move(entries)), PropertyListFormat::Xml);
}

} // namespace platform::kronlet
