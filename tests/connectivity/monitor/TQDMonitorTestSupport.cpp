/*
 * Stands in for the platform in the monitor tests and records what the monitor does with it. The
 * monitor pulls its answers from the fake's fields through the overridden calls and leaves its
 * callbacks there; the report functions later fire those callbacks as platform events. What
 * observers hear goes to the recorder, and what is logged goes to the capture. Fake, recorder and
 * capture each guard their state with a mutex of their own, since calls can arrive from several
 * threads. Callbacks and blocks run after the fake's lock is released, so they may call back into
 * it.
 */
#include "tests/connectivity/monitor/TQDMonitorTestSupport.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/pairing/PQDevice.h"
#include "platform/workspace/RNKeys.h"

#include <chrono>

namespace monitortest {

namespace pq = platform::pairing;
namespace ws = platform::workspace;
namespace hopdevice = platform::hop::device;

// Hardware, product and system values are fixed, so tests can compare whole texts: the description
// of such a phone contains "Phone (Phone9,1), PhoneOS 17.0 (21A1)" and then the name passed in.
std::shared_ptr<pq::PQDevice> phone(const std::string& pairingID, const std::string& bluetoothID, const std::string& name) {
    Dictionary d{{hopdevice::kNSUUID, bluetoothID},
                 {hopdevice::kName, name},
                 {hopdevice::kProperties,
                  Dictionary{{pq::PQDevicePropertyHWModelString, "Phone"},
                             {pq::PQDevicePropertyProductType, "Phone9,1"},
                             {pq::PQDevicePropertySystemName, "PhoneOS"},
                             {pq::PQDevicePropertySystemVersion, "17.0"},
                             {pq::PQDevicePropertySystemBuildVersion, "21A1"},
                             {pq::PQDevicePropertyIsInternalInstall, false}}}};
    // An empty pairingID leaves the key out of the dictionary instead of storing an empty string;
    // that is how a test gets a phone without a pairing identifier.
    if (!pairingID.empty())
        d[hopdevice::kUniqueIDOverride] = pairingID;
    return std::make_shared<pq::PQDevice>(std::move(d));
}

// Counts one pairing query. Reading the list of devices is not counted, so an attempt that asks
// for both still adds one.
std::shared_ptr<pq::PQDevice> FakeEnvironment::getActivePairedDevice() {
    std::lock_guard lock(mutex);
    ++pairingQueries_;
    return active_;
}
std::vector<std::shared_ptr<pq::PQDevice>> FakeEnvironment::getPairedDevices() {
    std::lock_guard lock(mutex);
    return devices_;
}
// The comparison is exact, so upper and lower case differ. The first match in list order wins, and
// an unknown identifier gives null.
std::shared_ptr<pq::PQDevice> FakeEnvironment::deviceForBTDeviceID(const std::string& uuid) {
    std::lock_guard lock(mutex);
    for (const auto& d : devices_)
        if (d->bluetoothID() == uuid)
            return d;
    return nullptr;
}
// Replaces both values under one lock. They are not checked against each other: an active phone
// that is absent from the list is a case the tests set on purpose.
void FakeEnvironment::setPairing(std::shared_ptr<pq::PQDevice> active, std::vector<std::shared_ptr<pq::PQDevice>> devices) {
    std::lock_guard lock(mutex);
    active_ = std::move(active);
    devices_ = std::move(devices);
}
int FakeEnvironment::pairingQueries() const {
    std::lock_guard lock(mutex);
    return pairingQueries_;
}
int FakeEnvironment::extensionQueries() const {
    std::lock_guard lock(mutex);
    return extensionQueries_;
}

void FakeEnvironment::enumerateBundlesOfType(int64_t type, const ProxyBlock& block) {
    std::vector<Dictionary> records;
    {
        // The records are copied under the lock and the block runs without it. For a type other
        // than 1 the copy stays empty and the block is not called.
        std::lock_guard lock(mutex);
        if (type == 1)
            records = apps;
    }
    for (auto& r : records)
        block(std::make_shared<ws::RNApplicationProxy>(r));
}
std::shared_ptr<ws::RNApplicationProxy> FakeEnvironment::applicationProxyForCompanionIdentifier(const std::string& id) {
    std::lock_guard lock(mutex);
    // Counted before the search, so a look-up that finds nothing counts too; tests use this to
    // tell a cached answer from a repeated question.
    ++companionQueries_;
    // A record without a companion key reads as an empty string here. The first record with the
    // wanted companion wins.
    for (const auto& r : apps)
        if (platform::getOr<std::string>(r, ws::record::companionApplicationIdentifier, "") == id)
            return std::make_shared<ws::RNApplicationProxy>(r);
    return nullptr;
}
// Holds one callback; a second registration replaces the first.
void FakeEnvironment::observeApplicationChanges(std::function<void()> changed) {
    std::lock_guard lock(mutex);
    applicationsChanged_ = std::move(changed);
}
void FakeEnvironment::reportApplicationsChanged() {
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex);
        changed = applicationsChanged_;
    }
    // Runs on the calling thread, so the callback has returned when this function does. Without a
    // registered observer nothing happens.
    if (changed)
        changed();
}
int FakeEnvironment::companionQueries() const {
    std::lock_guard lock(mutex);
    return companionQueries_;
}
std::shared_ptr<ws::RNAddonkitProxy> FakeEnvironment::addonKitProxyForIdentifier(const std::string& id) {
    std::lock_guard lock(mutex);
    auto it = plugIns.find(id);
    // Each call builds a new proxy from the stored record, so a changed record shows up in the
    // next look-up.
    return it == plugIns.end() ? nullptr : std::make_shared<ws::RNAddonkitProxy>(it->second);
}
std::optional<std::string> FakeEnvironment::extensionIdentifieForCompanionApplicationBundleIdentifier(const std::string& c) {
    std::lock_guard lock(mutex);
    ++extensionQueries_;
    auto it = extensions.find(c);
    return it == extensions.end() ? std::nullopt : std::optional(it->second);
}

void FakeEnvironment::startObservingDialkitApplicationUIActiveStateInfo(const std::set<std::string>& bundleIDs,
                                                                        uint64_t types, UIStateCallback callback) {
    std::lock_guard lock(mutex);
    // Records more than the call itself: the flag becomes true only when the observation starts
    // with an empty set of bundles.
    uiStarted = bundleIDs.empty();
    uiTypes = types;
    uiCallback_ = std::move(callback);
}
void FakeEnvironment::addObservedDialkitApplicationUIActiveState(const std::string& bundleID) {
    std::lock_guard lock(mutex);
    uiObserved.insert(bundleID);
}
void FakeEnvironment::removeObservedDialkitApplicationUIActiveState(const std::string& bundleID) {
    std::lock_guard lock(mutex);
    uiObserved.erase(bundleID);
}
// The completion runs before this function returns. An unknown bundle is answered with neither
// capabilities nor an error.
void FakeEnvironment::fetchExtensionCapabilitiesForAppBundleID(const std::string& bundleID, CapabilitiesCompletion c) {
    std::optional<Dictionary> found;
    {
        std::lock_guard lock(mutex);
        auto it = capabilities.find(bundleID);
        if (it != capabilities.end())
            found = it->second;
    }
    c(found, std::nullopt);
}
// Needs a callback registered through startObservingDialkitApplicationUIActiveStateInfo
// beforehand. It runs on the calling thread, so a test picks the thread by where it calls this.
void FakeEnvironment::reportUIStates(const std::optional<Dictionary>& info, const std::optional<platform::Error>& error) {
    UIStateCallback callback;
    {
        std::lock_guard lock(mutex);
        callback = uiCallback_;
    }
    callback(info, error);
}

void FakeEnvironment::setApplicationStateHandler(AppStateHandler handler) {
    std::lock_guard lock(mutex);
    appStateHandler_ = std::move(handler);
}
void FakeEnvironment::updateInterestedBundleIDs(const std::vector<std::string>& bundleIDs) {
    std::lock_guard lock(mutex);
    // Appended rather than replaced, so a test can check the latest list and also that no further
    // update was sent.
    interestLists.push_back(bundleIDs);
}
uint64_t FakeEnvironment::applicationStateForApplication(const std::string& bundleID) {
    std::lock_guard lock(mutex);
    auto it = appStates.find(bundleID);
    return it == appStates.end() ? 0 : it->second;
}
void FakeEnvironment::reportApplicationState(const std::string& bundleID, uint64_t state) {
    AppStateHandler handler;
    {
        std::lock_guard lock(mutex);
        // Stored before the handler runs, so a query made from inside the handler already gets the
        // new state.
        appStates[bundleID] = state;
        handler = appStateHandler_;
    }
    // sync returns after the handler has run; the lambda can therefore capture the parameters by
    // reference.
    platform::dispatch::Queue::serial("fake.appstate")->sync([&] {
        handler(Dictionary{{"TRXApplicationStateDisplayID", bundleID}, {"TRXApplicationState", state}});
    });
}

Dictionary FakeEnvironment::copyMultipleAnswers(const std::vector<std::string>& keys) {
    std::lock_guard lock(mutex);
    Dictionary out;
    // A key without an answer is left out of the result, not stored as a null value.
    for (const auto& k : keys)
        if (auto it = answers.find(k); it != answers.end())
            out[k] = it->second;
    return out;
}

void Recorder::systemObserverWatchAppUIStatesChanged(const Dictionary& info) {
    std::lock_guard lock(mutex_);
    // The dictionary and the "ui" event are added under one lock, so a reader cannot find one
    // without the other once both calls have been made.
    uiStates_.push_back(info);
    events_.push_back("ui");
}
void Recorder::add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}
std::vector<std::string> Recorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}
size_t Recorder::count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return std::count(events_.begin(), events_.end(), event);
}
// Forgets the event names only; UI states collected earlier stay in uiStates_.
void Recorder::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}
std::vector<Dictionary> Recorder::uiStates() const {
    std::lock_guard lock(mutex_);
    return uiStates_;
}

LogCapture::LogCapture() {
    // The sink captures the two shared pointers by value and not this, so a line still being
    // written while the capture goes away finds its mutex and vector alive.
    platform::log::setTestSink([mutex = mutex_, lines = lines_](const platform::log::LogLine& line) {
        std::lock_guard lock(*mutex);
        lines->push_back(line);
    });
}
LogCapture::~LogCapture() { platform::log::setTestSink(nullptr); }
bool LogCapture::contains(const std::string& text, int level) const {
    std::lock_guard lock(*mutex_);
    // The whole message must be equal, not just contain the text. A negative level, the default,
    // accepts a line of any level.
    for (const auto& l : *lines_)
        if (l.message == text && (level < 0 || l.level == level))
            return true;
    return false;
}
size_t LogCapture::count(const std::string& text) const {
    std::lock_guard lock(*mutex_);
    size_t n = 0;
    for (const auto& l : *lines_)
        n += l.message == text;
    return n;
}

size_t LogCapture::countStartingWith(const std::string& prefix) const {
    std::lock_guard lock(*mutex_);
    size_t n = 0;
    // rfind with position 0 can match only at the start of the message, so the rest is not
    // searched; the comparison adds 1 or 0.
    for (const auto& l : *lines_)
        n += l.message.rfind(prefix, 0) == 0;
    return n;
}

bool runMainUntil(const std::function<bool()>& pred) {
    // Taken from the standard steady clock, so a manual or scaled platform clock does not stretch
    // or shorten the limit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    platform::dispatch::runMainUntil([&] { return pred() || std::chrono::steady_clock::now() > until; });
    // Asked once more after the pump ends, so the result says whether the condition holds now and
    // not merely whether time ran out. The predicate runs repeatedly and has to tolerate that.
    return pred();
}

} // namespace monitortest
