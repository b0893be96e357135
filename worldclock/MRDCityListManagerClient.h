#pragma once

namespace meridians {

// What the city model tells its screens, on the main thread.
class MRDCityListManagerClientProtocol {
public:
    virtual ~MRDCityListManagerClientProtocol() = default;
    // The minute turned and every display cache is up to date.
    virtual void citiesDidHandleTimeUpdate() = 0;
    // The clock or the zone jumped and every cache was refreshed.
    virtual void citiesDidHandleSignificantTimeChange() = 0;
    // The locale changed and every cache dropped its formatted strings.
    virtual void citiesDidHandleLocaleChange() = 0;
    virtual void citiesReloadedDidMutate(bool mutated, bool isEmpty) = 0;
};

} // namespace meridians
