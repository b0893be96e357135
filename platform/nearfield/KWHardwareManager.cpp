#include "platform/nearfield/KWHardwareManager.h"

#include "platform/foundation/DevicePath.h"
#include "platform/nearfield/SimulatedSecureElement.h"

#include <mutex>
#include <sys/stat.h>

namespace platform::nearfield {

namespace {

struct Loader {
    std::mutex mutex;
    bool loaded = false;
    std::shared_ptr<KWHardwareManager> manager;
};

Loader& loader() {
    static Loader* instance = new Loader;
    return *instance;
}

// The library is there when the device root holds the simulated element.
std::shared_ptr<KWHardwareManager> loadLibrary() {
    struct stat st {};
    if (::stat(DevicePath(kSimulatedElementDirectory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    return std::make_shared<SimulatedSecureElement>(DevicePath(kSimulatedElementFile));
}

} // namespace

std::shared_ptr<KWHardwareManager> sharedHardwareManager() {
    Loader& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.loaded) {
        l.manager = loadLibrary();
        l.loaded = true;
    }
    return l.manager;
}

void setHardwareManagerForTesting(std::shared_ptr<KWHardwareManager> manager) {
    Loader& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.manager = std::move(manager);
    l.loaded = true;
}

void resetHardwareManagerForTesting() {
    Loader& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.manager.reset();
    l.loaded = false;
}

} // namespace platform::nearfield
