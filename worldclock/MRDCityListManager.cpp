#include "worldclock/MRDCityListManager.h"

#include "platform/app/WUApplication.h"
#include "platform/dispatch/Queue.h"
#include "platform/kronlet/WorldClockManager.h"
#include "platform/kronlet/WorldClockPreferences.h"
#include "platform/prefs/Preferences.h"
#include "worldclock/MRDUserDefaults.h"
#include "worldclock/ZHLPerformanceTestFile.h"
#include "worldclock/ZHLWorldCitiesChangedListener.h"

#include <algorithm>

namespace meridians {

using namespace platform;
using kronlet::WorldClockManager;

namespace {

bool sameCities(const MRDCityListManager::CityList& a, const MRDCityListManager::CityList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x->isEqual(*y); });
}

} // namespace

const std::shared_ptr<MRDCityListManager>& MRDCityListManager::sharedInstance() {
    // Never torn down: at exit the clock timer and the listener may already be gone.
    static const auto* shared = new std::shared_ptr<MRDCityListManager>(create());
    return *shared;
}

std::shared_ptr<MRDCityListManager> MRDCityListManager::create() {
    std::shared_ptr<MRDCityListManager> manager(new MRDCityListManager());
    manager->start();
    return manager;
}

void MRDCityListManager::start() {
    reloadCities();
    std::weak_ptr<MRDCityListManager> weak = weak_from_this();
    auto& centre = notify::NotificationCenter::defaultCenter();
    auto on = [&centre, weak](const char* name, void (MRDCityListManager::*handler)()) {
        return centre.addObserver(name, [weak, handler](const Dictionary&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        });
    };
    appObservers_ = {
        on(app::WUApplicationSignificantTimeChangeNotification,
           &MRDCityListManager::significantTimeChange),
        on(app::JXCurrentLocaleDidChangeNotification, &MRDCityListManager::localeChange),
        on(app::WUApplicationWillEnterForegroundNotification, &MRDCityListManager::_foregrounded),
    };
    worldCitiesChangedObserver_ =
        ZHLWorldCitiesChangedListener::sharedListener().addObserverOnQueue(
            dispatch::mainQueue(), std::make_shared<const std::function<void()>>([weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (MRDPerformanceTestingEnabled())
                    self->_testingWorldCitiesChanged();
                else
                    self->reloadCities();
            }));
    updateToken_ = hourkit::TMKClockTimer::sharedInstance().startMinuteUpdatesWithHandler(
        [weak](Date minute) {
            if (auto self = weak.lock())
                self->_timeUpdate(minute);
        },
        [] { return std::string("MRDCityListManager"); });
}

MRDCityListManager::~MRDCityListManager() {
    for (auto token : appObservers_)
        notify::NotificationCenter::defaultCenter().removeObserver(token);
    ZHLWorldCitiesChangedListener::sharedListener().removeObserver(worldCitiesChangedObserver_);
    if (updateToken_)
        hourkit::TMKClockTimer::sharedInstance().stopMinuteUpdatesForToken(updateToken_);
}

const MRDCityListManager::CityList& MRDCityListManager::cities() const {
    static const CityList none;
    return cities_ ? *cities_ : none;
}

void MRDCityListManager::addClient(const std::shared_ptr<Client>& client) {
    clients_.addObject(client);
    // Gone clients must not count towards the one that makes this the first.
    clients_.compact();
    if (clients_.count() == 1) {
        reloadCities();
        return;
    }
    client->citiesReloadedDidMutate(true, WorldClockManager::sharedManager().cities().empty());
}

void MRDCityListManager::removeClient(const Client* client) {
    clients_.removeObject(client);
}

void MRDCityListManager::notifyAllClients(const std::function<void(Client&)>& tell) {
    for (const auto& client : clients_.allObjects())
        tell(*client);
}

void MRDCityListManager::_notifyAllClients_citiesReloadedDidMutate(bool mutated, bool isEmpty) {
    notifyAllClients([=](Client& c) { c.citiesReloadedDidMutate(mutated, isEmpty); });
}

void MRDCityListManager::setEmpty() {
    cities_.reset();
    flatCities_.clear();
}

void MRDCityListManager::reloadCities() {
    bool exists = false;
    const bool setUp =
        prefs::getAppBooleanValue(kronlet::kDefaultCityAddedKey, kronlet::kKronletDomain, &exists);
    if (!exists || !setUp) {
        setEmpty();
        _notifyAllClients_citiesReloadedDidMutate(false, true);
        return;
    }
    auto& store = WorldClockManager::sharedManager();
    store.loadCities();
    const CityList fresh = store.cities();
    // A list never loaded differs from any, an empty one too.
    const bool mutated = !cities_ || !sameCities(*cities_, fresh);
    if (fresh.empty()) {
        setEmpty();
        _notifyAllClients_citiesReloadedDidMutate(mutated, true);
        return;
    }
    if (!mutated) {
        _notifyAllClients_citiesReloadedDidMutate(false, false);
        return;
    }
    cities_ = fresh;
    rebuildFlatCities(fresh);
    _notifyAllClients_citiesReloadedDidMutate(true, false);
}

void MRDCityListManager::rebuildFlatCities(const CityList& cities) {
    // Each old cache serves at most one entry, so a city listed twice gets a second cache.
    std::vector<std::shared_ptr<WorldClockFlatCity>> pool = std::move(flatCities_);
    flatCities_.clear();
    for (const auto& city : cities) {
        auto found = std::find_if(pool.begin(), pool.end(), [&city](const auto& flat) {
            return flat->city()->isEqual(*city);
        });
        if (found != pool.end()) {
            flatCities_.push_back(*found);
            pool.erase(found);
        } else {
            flatCities_.push_back(std::make_shared<WorldClockFlatCity>(city));
        }
    }
}

size_t MRDCityListManager::indexOfCity(const std::shared_ptr<kronlet::WorldClockCity>& city) const {
    if (!city)
        return kNotFound;
    const CityList& list = cities();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->isEqual(*city))
            return i;
    return kNotFound;
}

bool MRDCityListManager::isCityInList(const std::shared_ptr<kronlet::WorldClockCity>& city) const {
    return indexOfCity(city) != kNotFound;
}

void MRDCityListManager::_timeUpdate(Date minute) {
    for (const auto& flat : flatCities_)
        flat->timeChanged(minute);
    notifyAllClients([](Client& c) { c.citiesDidHandleTimeUpdate(); });
}

void MRDCityListManager::significantTimeChange() {
    std::weak_ptr<MRDCityListManager> weak = weak_from_this();
    dispatch::mainQueue()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        for (const auto& flat : self->flatCities_)
            flat->timeChanged();
        self->notifyAllClients([](Client& c) { c.citiesDidHandleSignificantTimeChange(); });
    });
}

void MRDCityListManager::localeChange() {
    std::weak_ptr<MRDCityListManager> weak = weak_from_this();
    dispatch::mainQueue()->async([weak] {
        if (auto self = weak.lock())
            self->_refreshFormattedStrings();
    });
}

void MRDCityListManager::_refreshFormattedStrings() {
    for (const auto& flat : flatCities_)
        flat->localeChanged();
    notifyAllClients([](Client& c) { c.citiesDidHandleLocaleChange(); });
}

void MRDCityListManager::_foregrounded() {
    reloadCities();
}

void MRDCityListManager::_testingWorldCitiesChanged() {
    reloadCities();
    ZHLPerformanceTestFile::recordCityAddTestEntry(
        "cityDisplayed", Dictionary{{"timestamp", Value(ZHLPerformanceTestFile::now())},
                                    {"deltaKey", Value(std::string("cityAdded"))}});
}

} // namespace meridians
