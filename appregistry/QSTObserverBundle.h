#pragma once

#include <memory>

namespace appregistry {

class QSTSyncCoordinator;

// The plug-in's principal object: starts the application store and the one sync coordinator,
// which lives in a process-wide reference, not in the object.
class QSTObserverBundle {
public:
    QSTObserverBundle();

    // The coordinator the last principal object made.
    static std::shared_ptr<QSTSyncCoordinator> coordinator();
};

} // namespace appregistry
