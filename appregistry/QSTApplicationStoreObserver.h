#pragma once

namespace appregistry {

class QSTApplicationStore;

// Hears, on the registry's callback thread, that the store recorded a change or that the
// registry itself was replaced.
class QSTApplicationStoreObserver {
public:
    virtual ~QSTApplicationStoreObserver() = default;
    virtual void applicationStoreDidChange(QSTApplicationStore& store) = 0;
    virtual void applicationStoreDidReset(QSTApplicationStore& store) = 0;
};

} // namespace appregistry
