#pragma once

#include "platform/app/JXHashTable.h"
#include "platform/foundation/Date.h"
#include "platform/hourkit/TMKClockTimer.h"
#include "platform/kronlet/WorldClockCity.h"
#include "platform/notify/NotificationCenter.h"
#include "worldclock/MRDCityListManagerClient.h"
#include "worldclock/WorldClockFlatCity.h"
#include "worldclock/ZHLWorldClockPreferencesListenerObserver.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace meridians {

// The app's copy of the wearer's city list, with one display cache per entry, kept in step
// with the world clock store and told to its screens. Main thread only.
class MRDCityListManager : public std::enable_shared_from_this<MRDCityListManager> {
public:
    using Client = MRDCityListManagerClientProtocol;
    using CityList = std::vector<std::shared_ptr<platform::kronlet::WorldClockCity>>;
    static constexpr size_t kNotFound = 2147483647;

    // The process's one manager, made and loaded on the first call.
    static const std::shared_ptr<MRDCityListManager>& sharedInstance();
    // A manager of its own, registered and loaded as the shared one is.
    static std::shared_ptr<MRDCityListManager> create();
    ~MRDCityListManager();
    MRDCityListManager(const MRDCityListManager&) = delete;
    MRDCityListManager& operator=(const MRDCityListManager&) = delete;

    void addClient(const std::shared_ptr<Client>& client);
    void removeClient(const Client* client);
    void notifyAllClients(const std::function<void(Client&)>& tell);
    void reloadCities();
    size_t indexOfCity(const std::shared_ptr<platform::kronlet::WorldClockCity>& city) const;
    bool isCityInList(const std::shared_ptr<platform::kronlet::WorldClockCity>& city) const;

    // Empty both while the list is empty and while the world clock is not set up.
    const CityList& cities() const;
    bool hasCities() const { return cities_.has_value(); }
    const std::vector<std::shared_ptr<WorldClockFlatCity>>& flatCities() const {
        return flatCities_;
    }
    const std::shared_ptr<ZHLWorldClockPreferencesListenerObserver>&
    worldCitiesChangedObserver() const {
        return worldCitiesChangedObserver_;
    }
    platform::hourkit::TMKClockTimerToken updateToken() const { return updateToken_; }

    void significantTimeChange();
    void localeChange();
    void _foregrounded();
    void _timeUpdate(platform::Date minute);
    void _refreshFormattedStrings();
    void _testingWorldCitiesChanged();

private:
    MRDCityListManager() = default;
    void start();
    void setEmpty();
    void rebuildFlatCities(const CityList& cities);
    void _notifyAllClients_citiesReloadedDidMutate(bool mutated, bool isEmpty);

    platform::app::JXHashTable<Client> clients_ =
        platform::app::JXHashTable<Client>::weakObjectsHashTable();
    std::optional<CityList> cities_;
    std::vector<std::shared_ptr<WorldClockFlatCity>> flatCities_;
    std::shared_ptr<ZHLWorldClockPreferencesListenerObserver> worldCitiesChangedObserver_;
    platform::hourkit::TMKClockTimerToken updateToken_ = 0;
    std::vector<platform::notify::NotificationCenter::Token> appObservers_;
};

} // namespace meridians
