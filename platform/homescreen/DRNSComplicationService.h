#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

// Which complications are on the current clock face: a fixture says which bundles are active
// (none until it does). The answer comes on a queue of the service's own, never inside the call.
//
// One a process: a host exports kDRNSComplicationServiceSymbol, and
// sharedComplicationService() answers the host's service wherever this library was linked.
// Its operations are virtual so that they run the host's code. Safe from any thread.
inline constexpr const char* kDRNSComplicationServiceSymbol = "velbin_homescreen_complications";

class DRNSComplicationService {
public:
    static DRNSComplicationService& sharedComplicationService();
    virtual ~DRNSComplicationService() = default;

    virtual void isComplicationBundleIDActive(const std::string& bundleID,
                                              std::function<void(bool)> completion);
    virtual void setComplicationActiveForFixture(const std::string& bundleID, bool active);

private:
    bool isActive(const std::string& bundleID) const;

    mutable std::mutex mutex_;
    std::set<std::string> active_;
};
